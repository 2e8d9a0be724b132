// "cmake --install" of this build gives a folder that plays a game by itself on another machine:
// the runner, the tools and the modules under the prefix, with library paths relative to the
// programs (the folder is moved before the game is played from it), and the README names the
// Debian package of every library the installed programs link.

#include "RunnerProcess.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <system_error>
#include <sstream>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

std::vector<std::string> Words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// The values of one kind of entry ("NEEDED", "RUNPATH") of an ELF file's dynamic section.
std::vector<std::string> DynamicEntries(const fs::path& file, const std::string& kind, const fs::path& scratch)
{
    const RunResult run = RunProgram("/usr/bin/readelf", {"-d", file.string()}, scratch);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> values;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) {
        if (line.find("(" + kind + ")") == std::string::npos)
            continue;
        const size_t open = line.find('[');
        const size_t close = line.rfind(']');
        if (open != std::string::npos && close > open)
            values.push_back(line.substr(open + 1, close - open - 1));
    }
    return values;
}

// The file the loader finds for each library name, and the file that path leads to, from the
// loader's cache ("ldconfig -p").
std::map<std::string, std::vector<std::string>> LibraryFiles(const std::set<std::string>& sonames,
                                                             const std::string& loaderCache)
{
    std::map<std::string, std::vector<std::string>> files;
    std::istringstream in(loaderCache);
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> words = Words(line);
        if (words.size() < 4 || !sonames.contains(words[0]) || line.find("x86-64") == std::string::npos ||
            files.contains(words[0]))
            continue;
        std::error_code error;
        files[words[0]] = {words.back(), fs::canonical(words.back(), error).string()};
    }
    return files;
}

// The Debian package of each file dpkg knows ("zlib1g:amd64: /lib/x86_64-linux-gnu/libz.so.1").
std::map<std::string, std::string> PackagesOfFiles(const std::vector<std::string>& paths, const fs::path& scratch)
{
    std::vector<std::string> args = {"-S"};
    args.insert(args.end(), paths.begin(), paths.end());
    const RunResult owners = RunProgram("/usr/bin/dpkg", args, scratch);
    std::map<std::string, std::string> packages;
    std::istringstream in(owners.out);
    for (std::string line; std::getline(in, line);) {
        const size_t split = line.find(": ");
        if (split != std::string::npos)
            packages[line.substr(split + 2)] = line.substr(0, line.find(':'));
    }
    return packages;
}

// The packages of the README's "sudo apt-get install" line (continued with backslashes).
std::set<std::string> ReadmePackages()
{
    std::istringstream in(ReadText(fs::path(kTestPathProject) / "README.md"));
    std::set<std::string> packages;
    bool inList = false;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("sudo apt-get install "))
            inList = true;
        if (!inList)
            continue;
        for (const std::string& word : Words(line))
            if (word != "sudo" && word != "apt-get" && word != "install" && word != "\\")
                packages.insert(word);
        if (!line.ends_with("\\"))
            break;
    }
    return packages;
}
} // namespace

TEST(Install, TheFolderPlaysAGameWhereverItIsMoved)
{
    TempDir scratch("zv_install");
    const fs::path prefix = scratch.Path() / "installed";
    const RunResult install =
        RunProgram(kTestPathCmake, {"--install", kTestPathBuild, "--prefix", prefix.string()}, scratch.Path());
    ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
    const fs::path folder = scratch.Path() / "MyGame";
    fs::rename(prefix, folder);

    std::vector<fs::path> programs;
    for (const char* name : {"zorvane", "mkgame", "zasm", "mkrecording"}) {
        programs.push_back(folder / "bin" / name);
        EXPECT_TRUE(fs::exists(programs.back())) << name;
    }
    std::vector<fs::path> modules;
    for (const fs::directory_entry& built : fs::directory_iterator(fs::path(kTestPathBuild) / "lib" / "zorvane")) {
        modules.push_back(folder / "lib" / "zorvane" / built.path().filename());
        EXPECT_TRUE(fs::exists(modules.back())) << built.path().filename();
    }
    ASSERT_GE(modules.size(), 10u);
    ASSERT_FALSE(HasFailure());

    // Library paths are the programs' own folder's, never the build's.
    EXPECT_EQ(DynamicEntries(folder / "bin" / "zorvane", "RUNPATH", scratch.Path()),
              std::vector<std::string>{"$ORIGIN/../lib/zorvane"});
    std::vector<fs::path> installed = programs;
    installed.insert(installed.end(), modules.begin(), modules.end());
    for (const fs::path& file : installed)
        for (const std::string& path : DynamicEntries(file, "RUNPATH", scratch.Path()))
            EXPECT_TRUE(path.starts_with("$ORIGIN")) << file << ": " << path;

    // The game beside the runner, which plays it with no -game: the demo, built by the installed
    // mkgame, draws (the drawing module), saves a frame and ends itself.
    const RunResult built = RunProgram(
        (folder / "bin" / "mkgame").c_str(),
        {(fs::path(kTestPathProject) / "demo").string(), "-o", (folder / "bin" / "data.win").string()}, scratch.Path());
    ASSERT_EQ(built.exitCode, 0) << built.err;
    const RunResult played =
        RunProgram((folder / "bin" / "zorvane").c_str(), {"-frames", "30", "-shot", "20", "-fast"}, scratch.Path());
    EXPECT_EQ(played.exitCode, 0) << played.out << played.err;
    EXPECT_TRUE(InOrder(played.out, {"Hello from the Zorvane demo!\n", "Demo over after 30 frames"})) << played.out;
    EXPECT_TRUE(fs::exists(scratch.Path() / "data" / "ZorvaneDemo" / "shot_20.png")) << played.out << played.err;
}

TEST(Install, TheReadmeNamesThePackageOfEveryLibraryLinked)
{
#ifdef ZV_SANITIZE_BUILD
    GTEST_SKIP() << "the sanitizer build links the sanitizers' libraries, which a game is never shipped with";
#endif
    TempDir scratch("zv_install_packages");
    if (!fs::exists("/usr/bin/dpkg") || !fs::exists("/usr/bin/readelf"))
        GTEST_SKIP() << "needs dpkg and readelf";
    const std::set<std::string> listed = ReadmePackages();
    ASSERT_GT(listed.size(), 20u) << "the README's \"sudo apt-get install\" line";
    const RunResult cache = RunProgram("/sbin/ldconfig", {"-p"}, scratch.Path());
    ASSERT_EQ(cache.exitCode, 0) << cache.err;

    std::vector<fs::path> files = {kTestPathZorvane, kTestPathMkgame, kTestPathZasm, kTestPathMkrecording};
    for (const fs::directory_entry& module : fs::directory_iterator(fs::path(kTestPathBuild) / "lib" / "zorvane"))
        files.push_back(module.path());
    std::set<std::string> needed;
    for (const fs::path& file : files)
        for (const std::string& soname : DynamicEntries(file, "NEEDED", scratch.Path()))
            needed.insert(soname);
    ASSERT_TRUE(needed.contains("libc.so.6"));
    const std::map<std::string, std::vector<std::string>> libraries = LibraryFiles(needed, cache.out);
    std::vector<std::string> paths;
    for (const auto& [soname, files] : libraries)
        paths.insert(paths.end(), files.begin(), files.end());
    const std::map<std::string, std::string> packages = PackagesOfFiles(paths, scratch.Path());
    for (const std::string& soname : needed) {
        SCOPED_TRACE(soname);
        std::string package;
        if (libraries.contains(soname))
            for (const std::string& file : libraries.at(soname))
                if (packages.contains(file))
                    package = packages.at(file);
        ASSERT_FALSE(package.empty()) << "no package holds it";
        EXPECT_TRUE(listed.contains(package)) << package << " is missing from the README's list";
    }
}
