#include "Host/Audio/MediaCommands.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace host {
namespace {
constexpr uint32_t kUnknownCommand = 261;
constexpr uint32_t kNotOpen = 263;
constexpr uint32_t kBadArgument = 274;
constexpr uint32_t kFileNotFound = 275;
constexpr uint32_t kAliasInUse = 289;

// stand-in: music files are opened and their aliases keep the modes the commands give them, but
// nothing decodes them, so music is silent until a decoder for the music formats is linked.
struct MediaFile {
    std::string path;
    std::string mode = "stopped";
    int32_t volume = 1000;
};

std::mutex g_lock;
std::map<std::string, MediaFile> g_files;

// The words of a command; a quoted word keeps its blanks.
std::vector<std::string> Words(const char* command)
{
    std::vector<std::string> words;
    std::string text(command);
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        if (i >= text.size())
            break;
        if (text[i] == '"') {
            const size_t end = text.find('"', i + 1);
            words.push_back(text.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1));
            i = end == std::string::npos ? text.size() : end + 1;
            continue;
        }
        const size_t end = text.find(' ', i);
        words.push_back(text.substr(i, end == std::string::npos ? std::string::npos : end - i));
        i = end == std::string::npos ? text.size() : end;
    }
    return words;
}

uint32_t Open(const std::vector<std::string>& words)
{
    std::string alias;
    for (size_t i = 2; i + 1 < words.size(); ++i)
        if (words[i] == "alias")
            alias = words[i + 1];
    if (alias.empty())
        return kBadArgument;
    if (g_files.count(alias) != 0)
        return kAliasInUse;
    struct stat info {};
    if (stat(words[1].c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return kFileNotFound;
    g_files[alias].path = words[1];
    return 0;
}
} // namespace

uint32_t MediaSendString(const char* command, char* answer, uint32_t answerSize)
{
    if (answer != nullptr && answerSize > 0)
        answer[0] = '\0';
    const std::vector<std::string> words = Words(command != nullptr ? command : "");
    if (words.size() < 2)
        return kUnknownCommand;
    std::lock_guard<std::mutex> guard(g_lock);
    const std::string& verb = words[0];
    if (verb == "open")
        return Open(words);
    const auto found = g_files.find(words[1]);
    if (found == g_files.end())
        return kNotOpen;
    MediaFile& file = found->second;
    if (verb == "play")
        file.mode = "playing";
    else if (verb == "pause")
        file.mode = file.mode == "playing" ? "paused" : file.mode;
    else if (verb == "resume")
        file.mode = file.mode == "paused" ? "playing" : file.mode;
    else if (verb == "stop")
        file.mode = "stopped";
    else if (verb == "close")
        g_files.erase(found);
    else if (verb == "status") {
        if (words.size() < 3 || words[2] != "mode")
            return kBadArgument;
        if (answer != nullptr && answerSize > 0)
            std::snprintf(answer, answerSize, "%s", file.mode.c_str());
    } else if (verb == "setaudio") {
        if (words.size() < 5 || words[2] != "volume" || words[3] != "to")
            return kBadArgument;
        file.volume = std::atoi(words[4].c_str());
    } else if (verb != "set" && verb != "seek") {
        return kUnknownCommand;
    }
    return 0;
}

bool MediaGetErrorString(uint32_t code, char* text, uint32_t size)
{
    const char* message = nullptr;
    switch (code) {
    case kUnknownCommand:
        message = "The specified command is not recognized.";
        break;
    case kNotOpen:
        message = "The specified device is not open or is not recognized by MCI.";
        break;
    case kBadArgument:
        message = "The command has a parameter that is not valid for it.";
        break;
    case kFileNotFound:
        message = "Cannot find the specified file. Make sure the path and filename are correct.";
        break;
    case kAliasInUse:
        message = "The specified alias is already being used in this application.";
        break;
    default:
        break;
    }
    if (text != nullptr && size > 0)
        std::snprintf(text, size, "%s", message != nullptr ? message : "Unknown media error.");
    return message != nullptr;
}

} // namespace host
