// The media command interpreter: each alias holds a media player and the sound output it plays
// through. A pump thread, started with the first file, hands each player's decoded sound to its
// output and follows its end: a file played with "repeat" starts again, any other stops there and
// keeps its alias until it is closed. Every command polls the same way first, so "status" answers
// what the player has reached.

#include "Host/Audio/MediaCommands.h"

#include "Host/Media/MediaPlayer.h"
#include "Host/Media/MediaSoundOutput.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace host {
namespace {
constexpr uint32_t kUnrecognizedKeyword = 259;
constexpr uint32_t kUnknownCommand = 261;
constexpr uint32_t kNotOpen = 263;
constexpr uint32_t kNoPlayer = 266;
constexpr uint32_t kMissingCommand = 267;
constexpr uint32_t kBadInteger = 270;
constexpr uint32_t kMissingParameter = 273;
constexpr uint32_t kFileNotFound = 275;
constexpr uint32_t kOutOfRange = 282;
constexpr uint32_t kAliasInUse = 289;
constexpr uint32_t kMissingDeviceName = 292;
constexpr uint32_t kCannotPlay = 304;
// The first code of those a device gives of its own.
constexpr uint32_t kPathRefused = 513;

struct ErrorText {
    uint32_t code;
    const char* text;
};
constexpr ErrorText kErrorTexts[] = {
    {kUnrecognizedKeyword, "The driver cannot recognize the specified command parameter."},
    {kUnknownCommand, "The specified command is not recognized."},
    {kNotOpen, "The specified device is not open or is not recognized by MCI."},
    {kNoPlayer, "The specified device driver could not be loaded."},
    {kMissingCommand, "No command was specified."},
    {kBadInteger, "An integer in the command was invalid or missing."},
    {kMissingParameter, "The specified command requires a parameter. Please supply one."},
    {kFileNotFound, "Cannot find the specified file. Make sure the path and filename are correct."},
    {kOutOfRange, "The specified parameter is out of range for the specified command."},
    {kAliasInUse, "The specified alias is already being used in this application."},
    {kMissingDeviceName, "The specified command requires an alias, file, driver, or device name. Please supply one."},
    {kCannotPlay, "The specified file cannot be played on the specified MCI device. The file may be corrupt, or "
                  "not in the correct format."},
    {kPathRefused, "The specified file lies outside the folders this program may open."},
};

// How often the pump hands decoded sound on: well inside the third of a second an output queues.
constexpr std::chrono::milliseconds kPumpPeriod{10};
constexpr int32_t kMaxVolume = 1000;
// Rendering in step with the game: how often a feed looks again for decoded sound, and the longest
// it waits for a decoder that has stalled.
constexpr std::chrono::milliseconds kDecoderPoll{1};
constexpr std::chrono::seconds kLongestDecoderWait{10};
// The longest an output takes to play out what it holds at the end (a third of a second queued):
// past it, a mixer that has stopped mixing does not keep the file playing.
constexpr std::chrono::seconds kLongestTail{1};

enum class Mode { Stopped, Playing, Paused };

const char* ModeName(Mode mode)
{
    switch (mode) {
    case Mode::Playing:
        return "playing";
    case Mode::Paused:
        return "paused";
    default:
        return "stopped";
    }
}

struct MediaFile {
    std::unique_ptr<MediaPlayer> player;
    std::unique_ptr<MediaSoundOutput> sound; // null when there is nowhere to play; goes before the player
    Mode mode = Mode::Stopped;
    bool repeat = false;
    bool ending = false; // decoding has ended; the file stops once its last sound is heard
    std::chrono::steady_clock::time_point endedAt;
    bool atEnd = false; // the file ended on its own: playing again starts from the start
};

using Words = std::vector<std::string>;

// Keywords and aliases are compared without case, as the platform's are.
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The words of a command; a quoted word keeps its blanks.
Words Split(const std::string& text)
{
    Words words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        if (i >= text.size())
            break;
        const bool quoted = text[i] == '"';
        const size_t start = quoted ? i + 1 : i;
        const size_t end = text.find(quoted ? '"' : ' ', start);
        words.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        i = end == std::string::npos ? text.size() : end + (quoted ? 1 : 0);
    }
    return words;
}

// A whole decimal number; false when the text is anything else.
bool ParseInteger(const std::string& text, long& value)
{
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && end == text.c_str() + text.size() && std::isdigit(static_cast<unsigned char>(text.back()));
}

class Interpreter {
public:
    ~Interpreter() { CloseAll(); }

    uint32_t Send(const Words& words, char* answer, uint32_t answerSize, MediaPathResolver resolve)
    {
        if (words.empty())
            return kMissingCommand;
        const std::string verb = Lower(words[0]);
        if (verb == "open")
            return Open(words, resolve);
        static const char* const kVerbs[] = {"play", "pause", "resume", "stop",    "close",
                                             "seek", "set",   "status", "setaudio"};
        if (std::find(std::begin(kVerbs), std::end(kVerbs), verb) == std::end(kVerbs))
            return kUnknownCommand;
        if (words.size() < 2)
            return kMissingDeviceName;
        Words rest;
        for (size_t i = 2; i < words.size(); ++i)
            rest.push_back(Lower(words[i]));

        std::lock_guard<std::mutex> lock(m_lock);
        const auto found = m_files.find(Lower(words[1]));
        if (found == m_files.end())
            return kNotOpen;
        Update(found->second);
        if (verb == "close") {
            if (!rest.empty())
                return kUnrecognizedKeyword;
            m_files.erase(found);
            return 0;
        }
        return Run(found->second, verb, rest, answer, answerSize);
    }

    // Rendering in step with the game: each file's clock moved on by the next frames of mix, and
    // each playing file's sound fed until it holds them, its decoder waited for (never past kLongestDecoderWait) rather
    // than heard running dry. The main thread alone closes files, so the map stays as it is meanwhile.
    void RenderFeed(size_t frames)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        for (auto& entry : m_files) {
            MediaFile& file = entry.second;
            file.player->AdvanceClock(frames);
            const auto giveUp = std::chrono::steady_clock::now() + kLongestDecoderWait;
            for (;;) {
                Update(file);
                if (file.mode != Mode::Playing || file.ending || file.sound == nullptr || !file.player->HasAudio() ||
                    !file.sound->Wants(frames) || file.player->AwaitsClock() ||
                    std::chrono::steady_clock::now() > giveUp)
                    break;
                m_wake.wait_for(lock, kDecoderPoll);
            }
        }
    }

    void CloseAll()
    {
        std::map<std::string, MediaFile> closing;
        std::thread pump;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            closing.swap(m_files);
            m_stopping = true;
            pump = std::move(m_pump);
        }
        m_wake.notify_all();
        if (pump.joinable())
            pump.join();
        closing.clear();
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = false;
    }

private:
    // "open FILE [type mpegvideo|waveaudio] alias NAME". The file is opened without the lock held:
    // opening waits for the first decoded data, and the files already playing go on meanwhile.
    uint32_t Open(const Words& words, MediaPathResolver resolve)
    {
        if (words.size() < 2 || words[1].empty())
            return kMissingParameter;
        std::string alias;
        for (size_t i = 2; i < words.size(); i += 2) {
            const std::string key = Lower(words[i]);
            if (key != "alias" && key != "type")
                return kUnrecognizedKeyword;
            if (i + 1 >= words.size())
                return kMissingParameter;
            const std::string value = Lower(words[i + 1]);
            if (key == "alias")
                alias = value;
            else if (value != "mpegvideo" && value != "waveaudio")
                return kNotOpen;
        }
        if (alias.empty())
            return kMissingParameter;
        if (IsOpen(alias))
            return kAliasInUse;
        std::string path = words[1];
        if (resolve != nullptr && !resolve(words[1].c_str(), path))
            return kPathRefused;
        struct stat info {};
        if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            return kFileNotFound;

        MediaFile file;
        std::string error;
        file.player = CreateMediaPlayer(error);
        if (file.player == nullptr)
            return kNoPlayer;
        if (!file.player->Open(path, error))
            return kCannotPlay;
        file.sound = CreateMediaSoundOutput();
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_files.count(alias) != 0)
            return kAliasInUse;
        m_files.emplace(alias, std::move(file));
        if (!m_pump.joinable())
            m_pump = std::thread(&Interpreter::Pump, this);
        m_wake.notify_all();
        return 0;
    }

    bool IsOpen(const std::string& alias)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_files.count(alias) != 0;
    }

    uint32_t Run(MediaFile& file, const std::string& verb, const Words& rest, char* answer, uint32_t answerSize)
    {
        if (verb == "play") {
            if (rest.size() > 1 || (rest.size() == 1 && rest[0] != "repeat"))
                return kUnrecognizedKeyword;
            file.repeat = rest.size() == 1;
            if (file.atEnd || file.ending) {
                Flush(file);
                file.player->Seek(0, true);
                file.atEnd = file.ending = false;
            } else {
                file.player->Play();
            }
            file.mode = Mode::Playing;
        } else if (verb == "resume") {
            if (!rest.empty())
                return kUnrecognizedKeyword;
            if (file.mode == Mode::Paused) {
                file.player->Play();
                file.mode = Mode::Playing;
            }
        } else if (verb == "pause" || verb == "stop") {
            if (!rest.empty())
                return kUnrecognizedKeyword;
            if (file.mode != Mode::Stopped) {
                file.player->Pause();
                if (file.sound != nullptr)
                    file.sound->Pause();
                file.mode = verb == "stop" ? Mode::Stopped : Mode::Paused;
                if (file.mode == Mode::Stopped && file.ending)
                    file.atEnd = true;
            }
        } else if (verb == "seek") {
            if (rest != Words{"to", "start"})
                return rest.empty() ? kMissingParameter : kUnrecognizedKeyword;
            Flush(file);
            file.player->Seek(0, false);
            file.atEnd = file.ending = false;
            file.mode = Mode::Stopped;
        } else if (verb == "set") {
            // Positions are in milliseconds and seeks exact whatever is set.
            if (rest != Words{"time", "format", "milliseconds"} && rest != Words{"seek", "exactly", "on"} &&
                rest != Words{"seek", "exactly", "off"})
                return rest.empty() ? kMissingParameter : kUnrecognizedKeyword;
        } else if (verb == "status") {
            if (rest.empty())
                return kMissingParameter;
            if (rest != Words{"mode"})
                return kUnrecognizedKeyword;
            if (answer != nullptr && answerSize > 0)
                std::snprintf(answer, answerSize, "%s", ModeName(file.mode));
        } else {
            // setaudio NAME volume to N, N from 0 to 1000.
            if (rest.size() < 3)
                return kMissingParameter;
            if (rest.size() > 3 || rest[0] != "volume" || rest[1] != "to")
                return kUnrecognizedKeyword;
            long volume = 0;
            if (!ParseInteger(rest[2], volume))
                return kBadInteger;
            if (volume < 0 || volume > kMaxVolume)
                return kOutOfRange;
            if (file.sound != nullptr)
                file.sound->SetGain(static_cast<double>(volume) / kMaxVolume);
        }
        return 0;
    }

    static void Flush(MediaFile& file)
    {
        if (file.sound != nullptr)
            file.sound->Flush();
    }

    // Follows what the player reports and hands its decoded sound on.
    static void Update(MediaFile& file)
    {
        MediaMessage message;
        while (file.player->Poll(message)) {
            if (message.event != MediaEvent::Ended && message.event != MediaEvent::Error)
                continue;
            if (message.event == MediaEvent::Ended && file.mode == Mode::Playing && file.repeat) {
                // The end's sound is queued before the start's.
                if (file.sound != nullptr)
                    file.sound->Feed(*file.player, true);
                file.player->Rewind();
            } else if (message.event == MediaEvent::Ended) {
                file.ending = true;
                file.endedAt = std::chrono::steady_clock::now();
            } else {
                file.mode = Mode::Stopped;
                file.atEnd = true;
            }
        }
        // With nowhere to play, the decoded sound is let go (a decoder paced by its reader would
        // wait for it).
        if (file.sound != nullptr)
            file.sound->Feed(*file.player, file.mode == Mode::Playing);
        else
            file.player->DropAudio();
        // The decoder runs a little ahead of what is heard: the end is the end of the sound. A mixer
        // that reads at its own pace (in step with the game) is never given up on.
        if (file.ending && file.mode == Mode::Playing &&
            (file.sound == nullptr || !file.sound->Sounding() ||
             (!MediaPacedByReader() && std::chrono::steady_clock::now() - file.endedAt > kLongestTail))) {
            file.mode = Mode::Stopped;
            file.atEnd = true;
            file.ending = false;
        }
    }

    void Pump()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        while (!m_stopping) {
            for (auto& entry : m_files)
                Update(entry.second);
            if (m_files.empty())
                m_wake.wait(lock, [this] { return m_stopping || !m_files.empty(); });
            else
                m_wake.wait_for(lock, kPumpPeriod, [this] { return m_stopping; });
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::map<std::string, MediaFile> m_files; // by alias, in lower case
    std::thread m_pump;
    bool m_stopping = false;
};

Interpreter& TheInterpreter()
{
    static Interpreter interpreter;
    return interpreter;
}
} // namespace

uint32_t MediaSendString(const char* command, char* answer, uint32_t answerSize, MediaPathResolver resolve)
{
    if (answer != nullptr && answerSize > 0)
        answer[0] = '\0';
    return TheInterpreter().Send(Split(command != nullptr ? command : ""), answer, answerSize, resolve);
}

bool MediaGetErrorString(uint32_t code, char* text, uint32_t size)
{
    const char* message = nullptr;
    for (const ErrorText& error : kErrorTexts)
        if (error.code == code)
            message = error.text;
    if (text != nullptr && size > 0)
        std::snprintf(text, size, "%s", message != nullptr ? message : "Unknown media error.");
    return message != nullptr;
}

void MediaRenderFeed(uint32_t frames)
{
    TheInterpreter().RenderFeed(frames);
}

void MediaCloseAll()
{
    TheInterpreter().CloseAll();
}

} // namespace host
