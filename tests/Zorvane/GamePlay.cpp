// Plays a game folder of tests/games (game.json, its .zasm code and expected.txt) with the real runner
// and compares what it printed; see Games_test.cpp for the settings of expected.txt.
#include "GamePlay.h"

#include "GameInputFiles.h"
#include "support/LoopbackPeer.h"
#include "RunnerProcess.h"
#include "support/GoldenImage.h"
#include "support/ReservedPort.h"
#include "support/TestMusic.h"
#include "support/TestVideo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

namespace {
namespace fs = std::filesystem;

// The lines the engine writes on every run, whatever the game does.
bool IsEngineChatter(const std::string& line)
{
    static const char* const kPrefixes[] = {
        "Setting scheduler resolution",
        "Unsetting previous scheduler resolution",
        "Start debug server",
        "Creating Debugger server port",
        "[DbgServer]",
        "Collision Event time(microsecs)",
        "CreateColPairs took",
        "**********************************.",
        "Entering main loop.",
        "Script_Free called with",
        "Graphics: OpenGL ",
        "No display (",
        "Vsync timing not supported in this output configuration",
        "Attempting to set gamepadcount to ",
        "Could not initialize audio output device.",
        // The handshake's start carries the clock.
        "Starting ZVS handshake for socket(",
    };
    // Only the start of a line is compared, because what follows can change from run to run. A
    // game line that starts the same way is dropped too, so a test game should not print one.
    return std::any_of(std::begin(kPrefixes), std::end(kPrefixes),
                       [&](const char* prefix) { return line.starts_with(prefix); });
}

// A last line counts the same with or without its newline, blank lines are kept as empty strings,
// and empty text gives no lines. Joined ends every line with a newline, so text passed through
// both has one uniform ending.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // word does not loop. This matters when "{port}" or "{server}" is replaced by itself for want
    // of a value. The searched word must not be empty.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

struct GoldenCheck {
    std::string saved;  // relative to the game's save area
    std::string golden; // relative to the game folder
    int tolerance = 2;
};

// The parsed form of one expected.txt. Placeholders such as "{scratch}" stay as written here,
// since their values are known only while the game is being played.
struct Expectation {
    std::vector<GoldenCheck> goldens;
    std::vector<PlaybackFile> playback;
    std::vector<FingerRecording> fingers;
    std::vector<std::pair<std::string, TestVideoKind>> videos; // made in the game's folder before the run
    std::vector<std::pair<std::string, double>> music;         // name and seconds, made there too
    std::vector<std::string> args;
    std::vector<std::string> environment;
    std::string server;                  // a script of the game folder serving the game on loopback
    std::vector<std::string> serverArgs; // its arguments after the scratch folder
    bool wantsPort = false;              // a "#!" line names "{port}"
    std::vector<std::string> libraries;  // names under which the test extension library sits beside the game
    std::vector<std::string> copies;     // files of the game folder put beside the game
    std::string fileSizeLimit;           // bytes a file of the run may grow to (a full disk), empty: none
    int exitCode = 0;
    std::vector<std::string> header; // the "#!" lines, kept when the file is rewritten
    std::vector<std::string> lines;
    // Kept apart from errorLines because an empty section has a meaning: with the marker and no
    // lines after it, standard error must be empty, while without the marker it is not compared at
    // all.
    bool checksErrors = false;           // the file has a "#! stderr" section
    std::vector<std::string> errorLines; // the lines after it: what standard error shows
};

// Reads the file in one pass, line by line. A bad setting is recorded as a test failure but does
// not stop the reading, so all the mistakes of a file show up in one run.
Expectation ReadExpectation(const fs::path& file)
{
    Expectation expected;
    for (const std::string& line : Lines(ReadText(file))) {
        // The marker is not put into the header, because an update writes it again itself, after
        // the printed lines. Settings may still follow it: a later "#!" line is read as usual.
        if (line == "#! stderr") {
            expected.checksErrors = true;
            continue;
        }
        if (!line.starts_with("#!")) {
            (expected.checksErrors ? expected.errorLines : expected.lines).push_back(line);
            continue;
        }
        expected.header.push_back(line);
        expected.wantsPort = expected.wantsPort || line.find("{port}") != std::string::npos;
        std::istringstream words(line.substr(2));
        std::string key;
        words >> key;
        if (key == "exit") {
            words >> expected.exitCode;
        } else if (key == "args") {
            for (std::string arg; words >> arg;)
                expected.args.push_back(arg);
        } else if (key == "golden") {
            GoldenCheck check;
            words >> check.saved >> check.golden;
            // A failed read can leave 0 in its target, which would demand an exact match, so the
            // default is put back when the tolerance is absent or not a number.
            if (!(words >> check.tolerance))
                check.tolerance = 2;
            if (check.golden.empty())
                ADD_FAILURE() << file << ": \"golden\" wants the saved file and the golden image";
            expected.goldens.push_back(check);
        } else if (key == "playback") {
            PlaybackFile playback;
            words >> playback.name;
            for (std::string pair; words >> pair;) {
                int32_t x = 0, y = 0;
                if (std::sscanf(pair.c_str(), "%d,%d", &x, &y) != 2)
                    ADD_FAILURE() << file << ": \"playback\" wants X,Y pairs, not \"" << pair << "\"";
                playback.mouse.emplace_back(x, y);
            }
            // The setting passes the file to the runner by itself, so expected.txt needs no "args"
            // line for it. The bare name is enough because the file is written to the scratch
            // folder, where the runner is started.
            expected.args.insert(expected.args.end(), {"-playback", playback.name});
            expected.playback.push_back(playback);
        } else if (key == "fingers") {
            FingerRecording recording;
            words >> recording.name;
            std::string error;
            for (std::string word; words >> word;)
                if (!recording.AddFrames(word, error))
                    ADD_FAILURE() << file << ": \"fingers\" " << error;
            expected.fingers.push_back(recording);
        } else if (key == "copy") {
            for (std::string name; words >> name;)
                expected.copies.push_back(name);
        } else if (key == "library") {
            for (std::string name; words >> name;)
                expected.libraries.push_back(name);
        } else if (key == "server") {
            words >> expected.server;
            for (std::string arg; words >> arg;)
                expected.serverArgs.push_back(arg);
        } else if (key == "video") {
            std::string name, kind;
            words >> name >> kind;
            TestVideoKind made = TestVideoKind::RawAvi;
            if (name.empty() || !TestVideoKindNamed(kind, made))
                ADD_FAILURE() << file << ": \"video\" wants a file name and avi, ogg or corrupt";
            expected.videos.emplace_back(name, made);
        } else if (key == "music") {
            std::string name;
            double seconds = 0.0;
            if (!(words >> name >> seconds) || seconds <= 0.0)
                ADD_FAILURE() << file << ": \"music\" wants a file name and its length in seconds";
            expected.music.emplace_back(name, seconds);
        } else if (key == "filesize") {
            words >> expected.fileSizeLimit;
            // The digits are kept as text because they go straight into a prlimit argument. An
            // empty string has no wrong character to find, so it needs its own test.
            if (expected.fileSizeLimit.find_first_not_of("0123456789") != std::string::npos ||
                expected.fileSizeLimit.empty())
                ADD_FAILURE() << file << ": \"filesize\" wants a number of bytes";
        } else if (key == "env") {
            for (std::string entry; words >> entry;)
                expected.environment.push_back(entry);
        } else {
            ADD_FAILURE() << file << ": unknown setting \"" << key << "\"";
        }
    }
    return expected;
}

// The golden image of a form: "NAME.FORM.png" beside "NAME.png" when the form draws differently.
fs::path GoldenOfForm(const fs::path& folder, const std::string& golden, const std::string& form)
{
    const fs::path common = folder / golden;
    if (form.empty())
        return common;
    fs::path own = common;
    // For "shot.png" and the form "alt" the extension ".png" becomes ".alt.png", giving
    // "shot.alt.png".
    own.replace_extension("." + form + common.extension().string());
    return fs::exists(own) ? own : common;
}

// The save area is the game's folder under the scratch data folder; the file is looked for in each.
void CheckGolden(const GoldenCheck& check, const fs::path& scratch, const fs::path& folder, const std::string& form)
{
    fs::path saved;
    const fs::path data = scratch / "data";
    // Iterating a folder that does not exist throws, so a game that saved nothing skips the loop
    // and ends in the failure below.
    if (fs::is_directory(data))
        for (const fs::directory_entry& area : fs::directory_iterator(data))
            if (fs::exists(area.path() / check.saved))
                saved = area.path() / check.saved;
    if (saved.empty()) {
        ADD_FAILURE() << "the game saved no " << check.saved;
        return;
    }
    zvtest::RgbaImage image;
    std::string error;
    // A failed assertion returns from this function only, so the caller goes on to the remaining
    // golden images.
    ASSERT_TRUE(zvtest::ReadPng(saved.string(), image, error)) << error;
    const fs::path golden = GoldenOfForm(folder, check.golden, form);
    EXPECT_TRUE(zvtest::MatchesGolden(image, golden.string(), check.tolerance)) << check.saved << " against " << golden;
}

} // namespace

std::vector<std::string> GameFolders()
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(ZV_GAME_TESTS_DIR))
        if (fs::exists(entry.path() / "expected.txt"))
            names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order; sorting keeps the list the same on each machine.
    std::sort(names.begin(), names.end());
    return names;
}

// Plays one built game and judges it. All its input files, its port and its server must be ready
// before the runner starts, and they are set up in that order because server arguments may name
// the port. With update set, expected.txt is rewritten from what the run printed, and neither the
// exit code nor the golden images are checked.
void PlayAndCompare(const fs::path& folder, const fs::path& game, const TempDir& scratch, bool update,
                    const std::string& goldenForm)
{
    const Expectation expected = ReadExpectation(folder / "expected.txt");
    for (const PlaybackFile& file : expected.playback)
        file.Write(scratch.Path());
    for (const FingerRecording& recording : expected.fingers)
        recording.Write(scratch.Path());
    for (const auto& [name, kind] : expected.videos) {
        std::string error;
        ASSERT_TRUE(MakeTestVideo(scratch.Path() / name, kind, error)) << error;
    }
    for (const auto& [name, seconds] : expected.music)
        WriteTestMusic(scratch.Path() / name, seconds,
                       fs::path(name).extension() == ".wav" ? TestMusicKind::Wav : TestMusicKind::OggVorbis);
    // A port of the run's own for a game that listens, which suites running side by side never share.
    std::unique_ptr<ReservedPort> port;
    if (expected.wantsPort) {
        port = std::make_unique<ReservedPort>();
        ASSERT_GT(port->Number(), 0) << "no loopback port free for the game";
    }
    // Fills the placeholders of arguments, server arguments and environment entries. Expected
    // lines do not pass through here, so "{port}" is not replaced in them.
    const auto settled = [&](const std::string& text) {
        return Replaced(Replaced(text, "{scratch}", scratch.Path().string()), "{port}",
                        port != nullptr ? std::to_string(port->Number()) : "{port}");
    };
    // The extra arguments come first: some ("-debug") count only before "-game".
    std::vector<std::string> args;
    for (const std::string& arg : expected.args)
        args.push_back(settled(arg));
    // Without overwrite_existing the copy would throw if the scratch folder already held a file of
    // that name.
    for (const std::string& name : expected.copies)
        fs::copy_file(folder / name, scratch.Path() / name, fs::copy_options::overwrite_existing);
    for (const std::string& name : expected.libraries)
        fs::copy_file(kTestPathTestExtension, scratch.Path() / name, fs::copy_options::overwrite_existing);
    // Declared at function level so that the peer lives through the whole run and the comparison.
    std::unique_ptr<LoopbackPeer> server;
    std::string serverWord; // the first word the peer wrote, "{server}" in the expected lines
    if (!expected.server.empty()) {
        std::vector<std::string> serverArgs;
        for (const std::string& arg : expected.serverArgs)
            serverArgs.push_back(settled(arg));
        server = std::make_unique<LoopbackPeer>(folder / expected.server, scratch.Path(), serverArgs);
        // WaitReady may append words to args, so the old length is the index of the first new one:
        // with two arguments before, it is args[2]. It is copied at once, as a later insertion at
        // the front would shift it.
        const size_t before = args.size();
        ASSERT_TRUE(server->WaitReady(args))
            << "the game's server did not start: " << ReadText(scratch.Path() / "server.log");
        if (args.size() > before)
            serverWord = args[before];
    }
    args.insert(args.end(), {"-game", game.string()});
    std::vector<std::string> environment;
    // "{game}" is the folder with the test's sources, not the built game file or the scratch
    // folder.
    for (const std::string& entry : expected.environment)
        environment.push_back(settled(Replaced(entry, "{game}", folder.string())));
    // A full disk: prlimit starts the runner with its files held to the size.
    const bool limited = !expected.fileSizeLimit.empty();
    // prlimit takes its own option first and then the command to run, so both go before everything
    // gathered so far. With "#! filesize 4096" the call becomes prlimit --fsize=4096, the runner,
    // then its arguments.
    if (limited)
        args.insert(args.begin(), {"--fsize=" + expected.fileSizeLimit, ZV_ZORVANE_PATH});
    const RunResult run = RunProgram(limited ? "/usr/bin/prlimit" : ZV_ZORVANE_PATH, args, scratch.Path(), environment);

    std::vector<std::string> printed;
    for (const std::string& line : Lines(run.out))
        if (!IsEngineChatter(line))
            printed.push_back(line);

    std::vector<std::string> errors;
    for (const std::string& line : Lines(run.err))
        if (!IsEngineChatter(line))
            errors.push_back(line);

    if (update) {
        // An existing section is kept even when nothing was written to standard error, so the
        // check for silence survives an update; a file without one gains it as soon as errors
        // appear.
        const bool writeErrors = expected.checksErrors || !errors.empty();
        WriteText(folder / "expected.txt", Joined(expected.header) + Joined(printed) +
                                               (writeErrors ? "#! stderr\n" + Joined(errors) : std::string()));
        return;
    }
    const auto wantedOf = [&](const std::vector<std::string>& lines) {
        std::vector<std::string> wanted;
        for (const std::string& line : lines)
            wanted.push_back(Replaced(Replaced(line, "{scratch}", scratch.Path().string()), "{server}",
                                      serverWord.empty() ? "{server}" : serverWord));
        return Joined(wanted);
    };
    // The lines are compared as one text, so a missing, extra or misplaced line fails too. These
    // checks do not stop the function: output, errors, exit code and images are all reported from
    // one run.
    EXPECT_EQ(Joined(printed), wantedOf(expected.lines)) << "standard error:\n" << run.err;
    if (expected.checksErrors) {
        EXPECT_EQ(Joined(errors), wantedOf(expected.errorLines)) << "standard output:\n" << run.out;
    }
    EXPECT_EQ(run.exitCode, expected.exitCode) << run.out << run.err;
    for (const GoldenCheck& check : expected.goldens)
        CheckGolden(check, scratch.Path(), folder, goldenForm);
}

std::string GameTestName(const ::testing::TestParamInfo<std::string>& info)
{
    std::string name = info.param;
    // GoogleTest accepts only letters, digits and underscores in a parameter's name, so "a-b"
    // becomes "a_b". Names must also be unique, so two folders may not differ only in such
    // characters.
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !isalnum(c); }, '_');
    return name;
}
