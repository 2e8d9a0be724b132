/*
 * Exercises the OS_ functions and the host helpers beneath them by controlling what they read
 * (environment variables, a fake keyboard, files in a scratch folder) and comparing their answers.
 * Desktop programs are replaced by shell scripts found through PATH; such a script writes its
 * arguments to a file, and the test reads that file back to see exactly what was launched. Larger
 * input sets are tables walked in a loop, with SCOPED_TRACE naming the failing row. Environment,
 * working directory, clipboard, pause state and captured stdout belong to the whole process, so
 * these tests must not run concurrently inside one process.
 */
#include "Files/Support/Support_OS.h"
#include "Files/Support/Support_OS_Files.h"
#include "Files/Support/Support_OS_Hooks.h"
#include "Files/Support/Support_OS_Input.h"
#include "Files/Support/Support_OS_Url.h"
#include "Files/Support/Support_OS_Video.h"
#include "Host/Os/System.h"
#include "Host/Os/System_FileFind.h"
#include "Host/Os/System_MachineId.h"
#include "Host/Window/Dialogs.h"
#include "Host/Window/DisplayAdapter.h"
#include "Host/Window/Keyboard.h"
#include "Platform/MemoryManager.h"

#include "support/ChildProcess.h"
#include "support/EnvOverride.h"
#include "support/FakeKeyboard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
// The shared scratch folder, with its paths as strings.
class ScratchDir {
public:
    std::string Path() const { return m_dir.Path().string(); }
    // Only builds the path and creates nothing, so it also serves for files that must be missing.
    // The result is a plain string, so it cannot be chained with a second slash.
    std::string operator/(const std::string& name) const { return (m_dir.Path() / name).string(); }

private:
    ::TempDir m_dir;
};

void WriteFile(const std::string& path, const std::string& text)
{
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the function returns. An existing file is replaced.
    std::ofstream(path, std::ios::binary) << text;
}

// Takes over a string returned by the tested functions: the text is copied first and the original
// freed through MemoryManager, so the pointer must not be used afterwards. Null becomes "(null)",
// because building a std::string from a null pointer is undefined.
std::string TakeText(char* text)
{
    std::string result = text == nullptr ? std::string("(null)") : std::string(text);
    MemoryManager::Free(text);
    return result;
}

// A stand-in program that records its arguments, NUL-separated, in argsFile, prints output and
// exits with the given status.
void WriteFakeProgram(const std::string& path, const std::string& argsFile, const std::string& output, int status)
{
    // Opening truncates the file, so calling this again with the same path swaps the program's
    // behaviour in the middle of a test.
    std::ofstream script(path);
    // The arguments go to a .tmp file that is then renamed, so argsFile appears only once it is
    // complete and a polling reader cannot see half a list. The path is pasted between single
    // quotes and must not contain one itself.
    script << "#!/bin/sh\n"
           << "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" << argsFile << ".tmp'\n"
           << "mv '" << argsFile << ".tmp' '" << argsFile << "'\n";
    // The output also sits between single quotes, so it must not contain a single quote. An empty
    // output prints nothing at all, not even a newline.
    if (!output.empty())
        script << "printf '%s\\n' '" << output << "'\n";
    script << "exit " << status << "\n";
    // Flushes the script and gives up the write handle before anyone runs it; Linux refuses to
    // execute a file that is still open for writing.
    script.close();
    chmod(path.c_str(), 0755);
}

// The arguments a fake program recorded, waiting for it when it runs on its own.
std::optional<std::vector<std::string>> RecordedArgs(const std::string& argsFile, bool wait)
{
    // A steady clock keeps the limit independent of wall clock changes. The limit is generous
    // because it is reached only when the program never records anything.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (access(argsFile.c_str(), F_OK) != 0) {
        // No value means the program has not recorded a run, which differs from an empty list,
        // meaning it ran without arguments.
        if (!wait || std::chrono::steady_clock::now() > deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream file(argsFile, std::ios::binary);
    std::vector<std::string> args;
    std::string arg;
    // Each argument ends with a NUL, so "a\0b\0" gives exactly {"a", "b"}. Empty arguments and
    // those with spaces or newlines survive as single entries.
    while (std::getline(file, arg, '\0'))
        args.push_back(arg);
    return args;
}

} // namespace

TEST(OSPauseEvent, LastsExactlyOneFrame)
{
    // Two updates are needed: the first may turn a request still pending into an active pause, and
    // the second ends that pause.
    OS_UpdatePauseEvent();
    OS_UpdatePauseEvent(); // settle whatever an earlier test left
    EXPECT_FALSE(OS_IsPaused());
    OS_RequestPauseEvent();
    EXPECT_FALSE(OS_IsPaused()); // not before the next frame

    // Capturing starts after the settling updates, so messages they may print stay out of the
    // comparison below.
    testing::internal::CaptureStdout();
    OS_UpdatePauseEvent();
    bool first = OS_IsPaused();
    OS_UpdatePauseEvent();
    bool second = OS_IsPaused();
    OS_UpdatePauseEvent();
    bool third = OS_IsPaused();
    std::string console = testing::internal::GetCapturedStdout();

    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_FALSE(third);
    // Three updates give two lines: a message marks the start and the end of the pause, and the
    // third update changes nothing.
    EXPECT_EQ(console, "Pause event has been registered for this frame\nPause event has been unregistered\n");
}

TEST(OSLanguage, TableKeepsTheFirstRowOfAnIdentifier)
{
    struct Case {
        int id;
        const char* code;
    };
    // Identifiers without a row, such as 48, 200 and -1, give "--", the same answer as identifier
    // 0.
    const Case cases[] = {
        {6, "da"},   {5, "cs"},  {9, "en"}, {3, "ca"},  {46, "dsb"}, {54, "af"},
        {106, "yo"}, {20, "no"}, {0, "--"}, {48, "--"}, {200, "--"}, {-1, "--"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_STREQ(OS_LanguageCodeOf(c.id), c.code);
    }
    // Several codes can share one identifier, so the two lookups are not inverses: "hsb" gives 46,
    // but 46 gives back "dsb". In the same way "nb" gives 20 and 20 gives "no".
    EXPECT_EQ(OS_PrimaryLanguageOf("hsb"), 46);
    EXPECT_EQ(OS_PrimaryLanguageOf("nb"), 20);
    EXPECT_EQ(OS_PrimaryLanguageOf("km"), 83);
    EXPECT_EQ(OS_PrimaryLanguageOf("xx"), -1);
    EXPECT_EQ(OS_PrimaryLanguageOf(nullptr), -1);
}

TEST(OSLanguage, ComesFromTheUsersLocale)
{
    struct Case {
        const char* lcAll;
        const char* lang;
        const char* language;
        const char* region;
    };
    // A non-empty LC_ALL wins over LANG, while an empty one is passed over, as the second and
    // third rows show. Encoding and modifier are dropped, so "de_AT.ISO-8859-1@euro" gives "de"
    // and "AT". The language follows the shared identifiers, hence "no" for nb_NO, and the region
    // is kept even when the language is unknown, as in "sr_RS@latin".
    const Case cases[] = {
        {nullptr, "da_DK.UTF-8", "da", "DK"},
        {"cs_CZ.UTF-8", "en_US.UTF-8", "cs", "CZ"},
        {"", "cs_CZ", "cs", "CZ"},
        {nullptr, "nb_NO.UTF-8", "no", "NO"},
        {nullptr, "hsb_DE.UTF-8", "dsb", "DE"},
        {nullptr, "de_AT.ISO-8859-1@euro", "de", "AT"},
        {nullptr, "es_419.UTF-8", "es", "419"},
        {nullptr, "eo.UTF-8", "--", ""},
        {nullptr, "sr_RS@latin", "--", "RS"},
        {nullptr, "C.UTF-8", "--", ""},
        {"POSIX", "da_DK.UTF-8", "--", ""},
        {nullptr, nullptr, "--", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.lcAll ? c.lcAll : "-") << " / " << (c.lang ? c.lang : "-"));
        EnvOverride env;
        env.Set("LC_ALL", c.lcAll);
        env.Set("LANG", c.lang);
        EXPECT_STREQ(OS_GetLanguage(), c.language);
        // The region is handed over as a string the caller must free, so it goes through TakeText;
        // the language is read in place and not freed.
        EXPECT_EQ(TakeText(OS_GetRegion()), c.region);
    }
}

TEST(OSVersion, ComesFromTheKernelRelease)
{
    struct Case {
        const char* release;
        bool ok;
        int major;
        int minor;
    };
    // Text after the minor number is ignored and a missing minor counts as 0, so "7" is 7.0. A dot
    // with no digit after it fails, as do a major followed by another character ("6x1") and the
    // six-digit major.
    const Case cases[] = {
        {"6.1.0-18-amd64", true, 6, 1}, {"5.15.90.1-microsoft-standard-WSL2", true, 5, 15},
        {"10.0", true, 10, 0},          {"7", true, 7, 0},
        {"4.19-rc1", true, 4, 19},      {"6.", false, 6, 0},
        {"abc", false, 0, 0},           {"", false, 0, 0},
        {"123456.1", false, 0, 0},      {"6x1", false, 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.release);
        int major = -1, minor = -1;
        EXPECT_EQ(host::ParseKernelRelease(c.release, &major, &minor), c.ok);
        // The outputs are compared only after success; the major and minor columns of failing rows
        // are not used.
        if (c.ok) {
            EXPECT_EQ(major, c.major);
            EXPECT_EQ(minor, c.minor);
        }
    }
    struct utsname names;
    ASSERT_EQ(uname(&names), 0);
    int major, minor;
    ASSERT_TRUE(host::ParseKernelRelease(names.release, &major, &minor));
    // The version packs both numbers into one double: release 6.1 gives 6 * 65536 + 1 = 393217.
    // The next check therefore demands more than version 1.0.
    EXPECT_EQ(OS_GetVersion(), major * 65536.0 + minor);
    EXPECT_GT(OS_GetVersion(), 65536.0);
}

TEST(OSMachineId, IsAKeyedHashOfTheFirstValidFile)
{
    ScratchDir dir;
    // A valid file holds 32 hexadecimal digits. The final newline is optional and letter case does
    // not matter, so "good" and "upper" must give the same id. "short" has 16 digits and "bad"
    // ends in a g, so the search moves on to the next file.
    WriteFile(dir / "good", "0123456789abcdef0123456789abcdef\n");
    WriteFile(dir / "upper", "0123456789ABCDEF0123456789ABCDEF");
    WriteFile(dir / "one", "00000000000000000000000000000001\n");
    WriteFile(dir / "short", "0123456789abcdef\n");
    WriteFile(dir / "zero", "00000000000000000000000000000000\n");
    WriteFile(dir / "bad", "0123456789abcdef0123456789abcdeg\n");
    WriteFile(dir / "empty", "");
    // hmac.new(machine_id, app_id, sha256), first 16 bytes as a version-4 UUID, from python3.
    const std::string kGood = "8f346d9a-2c5b-474d-b804-d7cbbac9013e";
    const std::string kOne = "001d6204-8843-41b5-aad3-fa568e45b9ac";
    struct Case {
        std::vector<std::string> files;
        bool ok;
        std::string id;
    };
    const Case cases[] = {
        {{"good", "one"}, true, kGood},    {{"missing", "good"}, true, kGood},
        {{"upper"}, true, kGood},          {{"short", "one"}, true, kOne},
        {{"zero", "one"}, true, kOne},     {{"bad", "empty", "one"}, true, kOne},
        {{"missing", "empty"}, false, ""}, {{}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files.empty() ? "none" : c.files[0]);
        // The strings are all collected before their c_str() pointers are taken, because a growing
        // vector moves its strings and would leave earlier pointers dangling.
        std::vector<std::string> paths;
        for (const std::string& name : c.files)
            paths.push_back(dir / name);
        std::vector<const char*> list;
        for (const std::string& path : paths)
            list.push_back(path.c_str());
        // The old value proves that a failed lookup clears the output, since the failing rows
        // expect an empty id.
        std::string id = "stale";
        EXPECT_EQ(host::MachineIdFromFiles(list.data(), list.size(), &id), c.ok);
        EXPECT_EQ(id, c.id);
    }

    std::string machine = TakeText(OS_GetMachineId());
    std::string system;
    // The machine running the test may have no usable id. Both outcomes are accepted, as long as
    // OS_GetMachineId agrees with the host function.
    bool known = host::MachineId(&system);
    EXPECT_EQ(machine, known ? system : "NOT SUPPORTED");
    if (known) {
        // The fixed 4 is the UUID version digit, and [89ab] allows the four values the variant
        // bits permit.
        EXPECT_TRUE(std::regex_match(
            machine, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    }
}

TEST(OSUrl, NormalisesSlashes)
{
    struct Case {
        const char* address;
        const char* expected;
    };
    const Case cases[] = {
        {"http:\\\\example.com\\\\path\\\\page.html", "http://example.com/path/page.html"},
        {"https://example.com//a///b", "https://example.com/a/b"},
        {"https:///example.com", "https://example.com"},
        {"//server/share", "/server/share"},
        {"http://a.com/?next=https://b.com//x", "http://a.com/?next=https://b.com/x"},
        {"mailto:someone@example.com", "mailto:someone@example.com"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(OS_NormaliseURL(c.address), c.expected);
    }
    EXPECT_EQ(OS_NormaliseURL(nullptr), "");
}

TEST(OSUrl, TrimmingCutsBlanksAndControlsAtTheEndsAndLeavesTheSlashes)
{
    struct Case {
        const char* address;
        const char* expected;
    };
    // Blanks inside the address stay, and an address of blanks alone becomes empty. "\001" is
    // written in octal because a hex escape has no length limit: "\x01" would swallow the f of
    // "file".
    const Case cases[] = {
        {" \t\r\nhttps://example.com//a \x7F", "https://example.com//a"},
        {"\001file:\\etc\\passwd\x1F", "file:\\etc\\passwd"},
        {"mailto:a b@example.com", "mailto:a b@example.com"},
        {" \t ", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(OS_TrimURL(c.address), c.expected);
    }
    EXPECT_EQ(OS_TrimURL(nullptr), "");
}

TEST(OSUrl, OpensWithOneArgumentAndNoShell)
{
    ScratchDir dir;
    const std::string args = dir / "args";
    WriteFakeProgram(dir / "xdg-open", args, "", 0);
    EnvOverride env;
    // The scratch folder comes first so the fake opener hides an installed one; the system folders
    // stay because the script needs mv.
    env.Set("PATH", (dir.Path() + ":/usr/bin:/bin").c_str());
    // The opener runs in the scratch directory, where a shell would have left its traces.
    struct WorkingDirectory {
        // Restores the previous directory when it is destroyed. It is declared after dir and so
        // destroyed before it, which means the process has left the folder by then. ASSERT_ macros
        // cannot be used in constructors or destructors, hence EXPECT_.
        char saved[4096];
        explicit WorkingDirectory(const std::string& path)
        {
            EXPECT_NE(getcwd(saved, sizeof saved), nullptr);
            EXPECT_EQ(chdir(path.c_str()), 0);
        }
        ~WorkingDirectory() { EXPECT_EQ(chdir(saved), 0); }
    } workingDirectory(dir.Path());
    // This file is what "rm -rf x" in the first address would delete if a shell interpreted it;
    // "pwned" is what the other addresses would create.
    WriteFile(dir / "x", "keep");

    struct Case {
        const char* address;
        const char* opened;
    };
    const Case cases[] = {
        {"http://example.com/a; rm -rf x", "http://example.com/a; rm -rf x"},
        {"http://example.com/$(id)`touch pwned`", "http://example.com/$(id)`touch pwned`"},
        {"http:\\\\example.com\\\\a b 'c' \"d\" | cat > pwned", "http://example.com/a b 'c' \"d\" | cat > pwned"},
        {"https://example.com/?q=1&r=2", "https://example.com/?q=1&r=2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // The previous row's record has to go first, or RecordedArgs would find it at once and
        // return the wrong address.
        std::remove(args.c_str());
        EXPECT_EQ(OS_OpenURL(c.address), 0.0);
        auto recorded = RecordedArgs(args, true);
        ASSERT_TRUE(recorded.has_value());
        // Comparing with a one-element list also proves that the address was not split and that no
        // further argument was added.
        EXPECT_EQ(*recorded, std::vector<std::string>{c.opened});
    }
    EXPECT_EQ(access((dir / "x").c_str(), F_OK), 0);
    EXPECT_NE(access((dir / "pwned").c_str(), F_OK), 0);
}

TEST(OSUrl, MissingOpenerFails)
{
    ScratchDir dir;
    EnvOverride env;
    // PATH holds nothing but an empty folder, so xdg-open cannot be found. A null address gives
    // the same result and the same message.
    env.Set("PATH", dir.Path().c_str());
    testing::internal::CaptureStdout();
    EXPECT_EQ(OS_OpenURL("https://example.com"), 1.0);
    EXPECT_EQ(OS_OpenURL(nullptr), 1.0);
    std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(console, "OpenURL: xdg-open failed.\nOpenURL: xdg-open failed.\n");
}

TEST(OSUrl, EncodesLikePythonQuote)
{
    // urllib.parse.quote(text, safe=":/?#[]@!$&'()*+.;=-._~") from python3.
    struct Case {
        const char* text;
        const char* encoded;
    };
    // Multi-byte characters are escaped byte by byte with uppercase digits. A percent sign becomes
    // %25, so text that is already encoded would be encoded a second time.
    const Case cases[] = {
        {"a b", "a%20b"},
        {"h\xC3\xA9llo/\xE6\x97\xA5?x=1&y=%", "h%C3%A9llo/%E6%97%A5?x=1&y=%25"},
        {"\"<>\\^`{|}", "%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {"AZaz09-._~", "AZaz09-._~"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The function appends to the text already in the buffer, and the size passed is that of
        // the whole buffer, including the existing text and the terminator.
        char buffer[128] = "pre:";
        URL_Encode(buffer, sizeof buffer, c.text);
        EXPECT_EQ(std::string(buffer), std::string("pre:") + c.encoded);
    }
    // Capacity 8 holds 7 characters: "ab" and "%20" fit, the next escape does not.
    char small[8] = "ab";
    // After "ab%20" five characters are used, and "%C3" would need eight plus the terminator.
    // Output ends there: the escape is not cut in half, and the z is not written although it would
    // fit.
    URL_Encode(small, sizeof small, " \xC3\xA9z");
    EXPECT_STREQ(small, "ab%20");
    char tight[4] = "";
    URL_Encode(tight, sizeof tight, "abcdef");
    EXPECT_STREQ(tight, "abc");
}

TEST(OSSystem, CpuJsonHasItsFiveMembers)
{
    // The text is a fragment without braces and with a trailing comma, so a regular expression
    // checks it whole. The match refers into json, which must stay alive and unchanged while the
    // groups are read.
    std::string json = TakeText(OS_GetCPUJson());
    std::smatch match;
    ASSERT_TRUE(std::regex_match(json, match,
                                 std::regex("\"cpu\" : \"([^\"]*)\",\"cpuN\" : \"([0-9]+),([0-9]+)\",\"w64\" : \"64\","
                                            "\"phyM\" : \"0x([0-9a-f]{16})\",\"ldM\" : \"([0-9]+)\",")))
        << json;
    int cores = std::stoi(match[2]), logical = std::stoi(match[3]);
    EXPECT_EQ(logical, sysconf(_SC_NPROCESSORS_ONLN));
    EXPECT_GE(cores, 1);
    EXPECT_LE(cores, logical);
    uint64_t memory = std::stoull(match[4], nullptr, 16);
    // Both sides are compared in units of 4096 bytes, so a smaller difference within one unit does
    // not count.
    EXPECT_EQ(memory / 4096, static_cast<uint64_t>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE) / 4096);
    // The pattern admits digits only, so together with this check the value lies between 0 and
    // 100.
    EXPECT_LE(std::stoi(match[5]), 100);
}

TEST(OSSystem, ProcessPriorityLevelsMapToNiceness)
{
    // Levels beyond the accepted range are refused. This is tested in the parent, which must keep
    // its own priority for the tests that follow.
    EXPECT_FALSE(OS_SetProcessPriority(4));
    EXPECT_FALSE(OS_SetProcessPriority(-4));
    // Lowering priority cannot be undone without privileges, so a child process tries it.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Level -2 means niceness 10 and level -3 means 19. The order matters, since an
        // unprivileged process may raise its niceness but normally not lower it again.
        bool ok = OS_SetProcessPriority(-2) && getpriority(PRIO_PROCESS, 0) == 10 && OS_SetProcessPriority(-3) &&
                  getpriority(PRIO_PROCESS, 0) == 19;
        // The exit status carries the result, because an expectation failing in the child would
        // not be counted in the parent. _exit also skips the exit handlers and stream flushing
        // inherited from the test program.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(OSSystem, FixedAnswers)
{
    EXPECT_EQ(OS_GetType(), 0.0);
    EXPECT_EQ(OS_GetDevice(), -1.0);
    EXPECT_EQ(OS_GetCPUDetails(), 0.0);
    EXPECT_EQ(OS_GetOrientation(), 0);
    EXPECT_EQ(Shop_LeaveRating(), 0.0);
}

TEST(OSVideoInfo, ReportsTheRecordedAdapter)
{
    // The order of the keys is checked as well, since the checks below pick entries by position: 1
    // is the vendor, 5 the dedicated video memory and 8 the device.
    const char* keys[] = {"video_adapter_description",
                          "video_adapter_vendorid",
                          "video_adapter_deviceid",
                          "video_adapter_subsysid",
                          "video_adapter_revision",
                          "video_adapter_dedicatedvideomemory",
                          "video_adapter_dedicatedsystemmemory",
                          "video_adapter_sharedsystemmemory",
                          "video_d3d11_device",
                          "video_d3d11_context",
                          "video_d3d11_swapchain"};
    std::vector<OS_VideoInfoEntry> empty = OS_GetVideoInfoEntries();
    ASSERT_EQ(empty.size(), 11u);
    // Without a recorded adapter the list keeps its full length and every value is empty, zero or
    // null.
    for (size_t i = 0; i < empty.size(); ++i) {
        SCOPED_TRACE(keys[i]);
        EXPECT_STREQ(empty[i].key, keys[i]);
        EXPECT_EQ(empty[i].text, "");
        EXPECT_EQ(empty[i].real, 0.0);
        EXPECT_EQ(empty[i].pointer, nullptr);
    }
    EXPECT_EQ(empty[0].kind, OS_VideoInfoEntry::Kind::Text);
    EXPECT_EQ(empty[1].kind, OS_VideoInfoEntry::Kind::Real);
    EXPECT_EQ(empty[8].kind, OS_VideoInfoEntry::Kind::Pointer);

    // Only the address of this variable matters; it serves as a recognisable device pointer.
    int device = 0;
    host::AdapterDetails details;
    details.description = "llvmpipe (LLVM 15.0.6, 256 bits)";
    // 0x10005 is 65541, and 1 << 33 is 8589934592, too large for 32 bits but exact in a double.
    details.vendorId = 0x10005;
    details.dedicatedVideoMemory = 1ull << 33;
    details.device = &device;
    host::SetAdapterDetails(&details);
    std::vector<OS_VideoInfoEntry> known = OS_GetVideoInfoEntries();
    // The adapter is cleared before the checks, so the entries already fetched must keep their
    // values, and later tests do not see this adapter.
    host::SetAdapterDetails(nullptr);
    EXPECT_EQ(known[0].text, details.description);
    EXPECT_EQ(known[1].real, 65541.0);
    EXPECT_EQ(known[5].real, 8589934592.0);
    EXPECT_EQ(known[8].pointer, &device);
    EXPECT_EQ(OS_GetVideoInfoEntries()[0].text, "");
}

TEST(OSKeyboard, AnyKeyAndSingleKeys)
{
    FakeKeyboard keyboard;
    // Code 1 asks whether any key is down instead of naming one key. The codes 254 and 8 tried
    // next are the two ends of the range it covers.
    EXPECT_EQ(OS_KeyboardCheckDirect(1), 0);
    keyboard.held = {254};
    EXPECT_EQ(OS_KeyboardCheckDirect(1), 1);
    keyboard.held = {8};
    EXPECT_EQ(OS_KeyboardCheckDirect(1), 1);
    keyboard.held = {2, 7, 255}; // mouse buttons and codes outside 8..254 are no key
    EXPECT_EQ(OS_KeyboardCheckDirect(1), 0);
    // Asked for by its own code, a mouse button is still reported.
    EXPECT_EQ(OS_KeyboardCheckDirect(2), 1);
    keyboard.held = {'A'};
    EXPECT_EQ(OS_KeyboardCheckDirect('A'), 1);
    EXPECT_EQ(OS_KeyboardCheckDirect('B'), 0);
}

TEST(OSKeyboard, NumLockIsToggledOnlyWhenItDiffers)
{
    FakeKeyboard keyboard;
    EXPECT_EQ(OS_KeyboardGetNumLock(), 0);
    // Num Lock starts off here, so asking for off must send nothing: a key press would switch it
    // on.
    OS_KeyboardSetNumLock(false);
    EXPECT_TRUE(keyboard.sent.empty());
    OS_KeyboardSetNumLock(true);
    // 0x90 is the virtual key code of Num Lock. Toggling takes a press followed by a release, and
    // the state read next must have changed.
    EXPECT_EQ(keyboard.sent, (std::vector<std::pair<int, bool>>{{0x90, true}, {0x90, false}}));
    EXPECT_EQ(OS_KeyboardGetNumLock(), 1);
    keyboard.sent.clear();
    OS_KeyboardKeyPress('Q');
    OS_KeyboardKeyRelease('Q');
    EXPECT_EQ(keyboard.sent, (std::vector<std::pair<int, bool>>{{'Q', true}, {'Q', false}}));
    EXPECT_TRUE(OS_WindowHasFocus());
}

TEST(OSClipboard, RoundTripsTextWithoutADisplay)
{
    // The text mixes UTF-8 characters of one, two, three and four bytes; the last lies beyond 16
    // bits and would need a surrogate pair in UTF-16.
    ASSERT_TRUE(OS_ClipboardSetText("gr\xC3\xBC\xC3\x9F dich \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xAE"));
    EXPECT_EQ(OS_ClipboardHasText(), 1);
    EXPECT_EQ(TakeText(OS_ClipboardGetText()), "gr\xC3\xBC\xC3\x9F dich \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xAE");
    EXPECT_FALSE(OS_ClipboardSetText(nullptr)); // no text: nothing changes
    EXPECT_EQ(OS_ClipboardHasText(), 1);
    // An empty string, unlike null, is accepted and replaces the old text, after which the
    // clipboard counts as having none.
    ASSERT_TRUE(OS_ClipboardSetText(""));
    EXPECT_EQ(OS_ClipboardHasText(), 0);
    EXPECT_EQ(TakeText(OS_ClipboardGetText()), "");
}

// Gives each dialog test a fake zenity that prints a chosen path and exits with 0. Tests that need
// another answer write the program again.
class OSFileDialog : public testing::Test {
protected:
    void SetUp() override
    {
        WriteFakeProgram(m_dir / "zenity", m_args, "/home/player/saves/slot1", 0);
        m_env.Set("PATH", (m_dir.Path() + ":/usr/bin:/bin").c_str());
        // The display setting has to be non-empty for dialogs to be offered. The fake program
        // opens no window, so no display needs to exist under that name.
        m_env.Set("DISPLAY", ":77");
        m_env.Set("WAYLAND_DISPLAY", nullptr);
    }

    // No waiting is needed, because the script records its arguments before it prints the path
    // that the dialog functions return. "none" makes a program that never ran show up clearly in a
    // failed comparison.
    std::vector<std::string> Args() { return RecordedArgs(m_args, false).value_or(std::vector<std::string>{"none"}); }

    ScratchDir m_dir;
    // Members are initialised in declaration order, so m_dir has to stay above this one.
    std::string m_args = m_dir / "args";
    EnvOverride m_env;
};

TEST_F(OSFileDialog, OpenPassesEachSettingAsOneArgument)
{
    // The filter string alternates names and pattern lists, with semicolons between patterns. Each
    // pair becomes one argument with spaces instead, and "*.*" turns into "*" so that names
    // without a dot are shown too. Folder and file name are joined with forward slashes, while the
    // title passes through unchanged, quotes included.
    const char* chosen = OS_GetOpenFileName("Save files|*.sav;*.bak|All files|*.*", "slot1", "C:\\games\\my game",
                                            "Load \"game\"; $(id)");
    ASSERT_NE(chosen, nullptr);
    EXPECT_STREQ(chosen, "/home/player/saves/slot1");
    EXPECT_EQ(Args(), (std::vector<std::string>{
                          "--file-selection", "--title=Load \"game\"; $(id)", "--filename=C:/games/my game/slot1",
                          "--file-filter=Save files | *.sav *.bak", "--file-filter=All files | *"}));
}

TEST_F(OSFileDialog, SaveAddsTheFiltersExtension)
{
    // The chosen path has no extension, so it gets the one from the first pattern of the first
    // filter: "*.txt" adds ".txt". Null settings leave out their arguments.
    const char* chosen = OS_GetSaveFileName("Text|*.txt;*.log|All|*.*", nullptr, nullptr, nullptr);
    ASSERT_NE(chosen, nullptr);
    EXPECT_STREQ(chosen, "/home/player/saves/slot1.txt");
    EXPECT_EQ(Args(), (std::vector<std::string>{"--file-selection", "--save", "--confirm-overwrite",
                                                "--file-filter=Text | *.txt *.log", "--file-filter=All | *"}));

    // A name that already has an extension keeps it, even though the filter asks for .txt.
    WriteFakeProgram(m_dir / "zenity", m_args, "/home/player/saves/slot1.dat", 0);
    EXPECT_STREQ(OS_GetSaveFileName("Text|*.txt", nullptr, nullptr, nullptr), "/home/player/saves/slot1.dat");
    WriteFakeProgram(m_dir / "zenity", m_args, "/home/player/saves/slot1", 0);
    // Neither "*.*" nor a missing filter names an extension, so nothing is added.
    EXPECT_STREQ(OS_GetSaveFileName("Any|*.*", nullptr, nullptr, nullptr), "/home/player/saves/slot1");
    EXPECT_STREQ(OS_GetSaveFileName(nullptr, nullptr, nullptr, nullptr), "/home/player/saves/slot1");
}

TEST_F(OSFileDialog, CancelGivesNull)
{
    // Status 1 without output is how a cancelled dialog looks to the caller.
    WriteFakeProgram(m_dir / "zenity", m_args, "", 1);
    EXPECT_EQ(OS_GetOpenFileName(nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(Args(), std::vector<std::string>{"--file-selection"});
    EXPECT_EQ(OS_GetSaveFileName("Text|*.txt", "a", "/tmp", "Save"), nullptr);
}

TEST(OSFileFind, MatchesNamesAndAttributes)
{
    ScratchDir dir;
    WriteFile(dir / "a.txt", "");
    WriteFile(dir / "B.TXT", "");
    WriteFile(dir / "notes", "");
    WriteFile(dir / ".hidden.txt", "");
    WriteFile(dir / "locked.txt", "");
    chmod((dir / "locked.txt").c_str(), 0444);
    // A folder whose name fits "*.txt" shows that matching the name is not enough: it is listed
    // only when the mask contains 16.
    mkdir((dir / "sub.txt").c_str(), 0755);
    mkdir((dir / "other").c_str(), 0755);

    // Collects the reported names in a set, so the tests do not depend on the order of the folder
    // listing. The callback captures nothing, as a plain function pointer requires, and reaches
    // the set through the void pointer.
    auto find = [&](const std::string& first, const char* second, double mask) {
        std::set<std::string> names;
        std::string pattern = dir / first;
        OS_FileFind([](void* list, const char* name) { static_cast<std::set<std::string>*>(list)->insert(name); },
                    &names, pattern.c_str(), second, mask);
        // The folder's own entry and its parent may be reported when folders are asked for; they
        // are removed so the expected sets hold just the files made above.
        names.erase(".");
        names.erase("..");
        return names;
    };
    using Names = std::set<std::string>;
    // Matching ignores case, so B.TXT fits. A mask of 0 lists files, including hidden and
    // read-only ones, but no folders.
    EXPECT_EQ(find("*.txt", nullptr, 0), (Names{"a.txt", "B.TXT", ".hidden.txt", "locked.txt"}));
    EXPECT_EQ(find("*.txt", nullptr, 16), (Names{"a.txt", "B.TXT", ".hidden.txt", "locked.txt", "sub.txt"}));
    // "*.*" also fits names without a dot, so here the mask alone narrows the list: 1 keeps
    // read-only files, and 2 in the next check keeps hidden ones.
    EXPECT_EQ(find("*.*", nullptr, 1), (Names{"locked.txt"}));
    EXPECT_EQ(find("*", nullptr, 2), (Names{".hidden.txt"}));
    EXPECT_EQ(find("*", nullptr, 4), Names{});
    EXPECT_EQ(find("*", nullptr, 16 | 32),
              (Names{"a.txt", "B.TXT", "notes", ".hidden.txt", "locked.txt", "sub.txt", "other"}));
    EXPECT_EQ(find("?.txt", nullptr, 0), (Names{"a.txt", "B.TXT"}));
    std::string second = dir / "not*";
    // Names matching the second pattern are added to those of the first; neither narrows the
    // other.
    EXPECT_EQ(find("a.*", second.c_str(), 0), (Names{"a.txt", "notes"}));
    EXPECT_EQ(find("missing/*", nullptr, 0), Names{});
    // A mask that is not a number acts like 0, so folders stay out.
    EXPECT_EQ(find("*", nullptr, std::nan("")), (Names{"a.txt", "B.TXT", "notes", ".hidden.txt", "locked.txt"}));
}

TEST(OSFileFind, AttributeRule)
{
    struct Case {
        uint32_t attributes;
        uint32_t mask;
        bool kept;
    };
    // Folders (16) are kept only if the mask has 16, while that bit does not shut out ordinary
    // files (32). Bits 1 and 2 are demands instead: 32 with mask 1 is dropped, but 33 with mask 1
    // is kept. The last row is dropped even though the file carries the requested bit.
    const Case cases[] = {
        {16, 0, false}, {16, 16, true}, {16, 1, false}, {32, 0, true},  {32, 16, true},
        {32, 1, false}, {33, 1, true},  {34, 2, true},  {32, 32, true}, {64 | 32, 64, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.attributes << " " << c.mask);
        EXPECT_EQ(OS_MatchAttributes(c.attributes, c.mask), c.kept);
    }
}

TEST(OSFileFind, WildcardsAndAttributesOfOneFile)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // A question mark stands for one character, not one byte, so it fits the two-byte "\xC3\xA9".
    // A star may match nothing, which is why "**" fits an empty name.
    const Case cases[] = {
        {"*", "anything", true},       {"*.*", "noext", true},     {"*.sav", "GAME.SAV", true},
        {"*.sav", "game.save", false}, {"g?me*", "game1", true},   {"?", "\xC3\xA9", true},
        {"a*b*c", "axxbyyc", true},    {"a*b*c", "axxbyy", false}, {"", "a", false},
        {"abc", "ab", false},          {"**", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pattern << " " << c.name);
        EXPECT_EQ(host::MatchFileName(c.pattern, c.name), c.match);
    }
    ScratchDir dir;
    WriteFile(dir / ".cfg", "");
    // A leading dot makes a file hidden. The casts are there because the function returns a signed
    // value, with -1 for a missing file.
    EXPECT_EQ(host::FileAttributes((dir / ".cfg").c_str()), int32_t(host::kFileArchive | host::kFileHidden));
    EXPECT_EQ(host::FileAttributes((dir.Path() + "\\").c_str()), int32_t(host::kFileDirectory));
    EXPECT_EQ(host::FileAttributes((dir / "none").c_str()), -1);
}

// Without a display or a window every service gives its not-available answer.
TEST(OSHeadless, EveryServiceAnswersWithoutADisplay)
{
    ScratchDir dir;
    const std::string args = dir / "args";
    // The program is present and would answer "/chosen", so the null results below can only come
    // from the missing display.
    WriteFakeProgram(dir / "zenity", args, "/chosen", 0);
    EnvOverride env;
    env.Set("DISPLAY", nullptr);
    env.Set("WAYLAND_DISPLAY", nullptr);
    // The fake zenity is all that PATH offers, so OS_OpenURL finds no opener and fails further
    // down.
    env.Set("PATH", dir.Path().c_str());

    EXPECT_EQ(OS_KeyboardCheckDirect(1), 0);
    EXPECT_EQ(OS_KeyboardCheckDirect('A'), 0);
    EXPECT_EQ(OS_KeyboardGetNumLock(), 0);
    // Without a keyboard, changing Num Lock and pressing a key are accepted but have no effect:
    // the key still reads as up afterwards.
    OS_KeyboardSetNumLock(true);
    OS_KeyboardKeyPress('A');
    EXPECT_EQ(OS_KeyboardCheckDirect('A'), 0);
    EXPECT_FALSE(OS_WindowHasFocus());
    EXPECT_EQ(OS_GetOpenFileName("All|*.*", "a", "/tmp", "Open"), nullptr);
    EXPECT_EQ(OS_GetSaveFileName("All|*.*", "a", "/tmp", "Save"), nullptr);
    EXPECT_FALSE(RecordedArgs(args, false).has_value()); // the dialog program never ran
    EXPECT_EQ(DisplayGetDpiX(), 96.0f);
    EXPECT_EQ(DisplayGetDpiY(), 96.0f);
    EXPECT_EQ(OS_GetVideoInfoEntries()[0].text, "");
    ASSERT_TRUE(OS_ClipboardSetText("headless"));
    EXPECT_EQ(TakeText(OS_ClipboardGetText()), "headless");
    // Capturing keeps the expected failure message out of the test log; its text is not checked
    // here.
    testing::internal::CaptureStdout();
    EXPECT_EQ(OS_OpenURL("https://example.com"), 1.0);
    testing::internal::GetCapturedStdout();
    EXPECT_GT(OS_GetVersion(), 0.0);
    std::string machine = TakeText(OS_GetMachineId());
    EXPECT_FALSE(machine.empty());
}

TEST(OSDialogProgram, NeedsTheProgramAndADisplay)
{
    ScratchDir withProgram, withoutProgram;
    WriteFakeProgram(withProgram / "zenity", withProgram / "args", "/x", 0);
    struct Case {
        const char* display;
        const char* wayland;
        bool program;
        bool available;
    };
    // Either display variable is enough, and an empty value counts as unset. Without the program
    // even both of them do not help.
    const Case cases[] = {
        {":0", nullptr, true, true},     {nullptr, "wayland-0", true, true}, {"", "", true, false},
        {nullptr, nullptr, true, false}, {":0", "wayland-0", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.display ? c.display : "-") << " " << (c.wayland ? c.wayland : "-") << " "
                                        << c.program);
        EnvOverride env;
        env.Set("DISPLAY", c.display);
        env.Set("WAYLAND_DISPLAY", c.wayland);
        // PATH is a single folder, so an installed zenity cannot change the result of the row
        // without the program.
        env.Set("PATH", (c.program ? withProgram : withoutProgram).Path().c_str());
        EXPECT_EQ(host::FileDialogsAvailable(), c.available);
    }
}
