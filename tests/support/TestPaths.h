#pragma once
// Where the tests find the programs of this build and the source folders they read. The absolute
// paths live in one object (TestPaths.cpp), so that every other test object is the same in any
// clone of the project and the compiler cache serves it there too. Included into every test
// source by the build.

extern const char* const kTestPathZorvane;
extern const char* const kTestPathMkgame;
extern const char* const kTestPathMkrecording;
extern const char* const kTestPathZasm;
extern const char* const kTestPathTestExtension; // the C test library of native extensions
extern const char* const kTestPathProject;       // the project's root folder
extern const char* const kTestPathTests;         // tests/
extern const char* const kTestPathBuild;         // the build folder
extern const char* const kTestPathCmake;         // the cmake program that configured it
// The python3 the install script puts in place (Debian's, with python3-websockets), which runs the
// tests' loopback peers and helper scripts: a python3 found first on PATH (a version manager's shim)
// may lack those modules and can take seconds to start on a busy machine.
inline constexpr const char* kTestPathPython3 = "/usr/bin/python3";

#define ZV_ZORVANE_PATH kTestPathZorvane
#define ZV_MKGAME_PATH kTestPathMkgame
#define ZV_MKRECORDING_PATH kTestPathMkrecording
#define ZV_ZASM_PATH kTestPathZasm
#define ZV_DEMO_DIR (std::string(kTestPathProject) + "/demo")
#define ZV_DEMO_TEST_DIR (std::string(kTestPathTests) + "/Zorvane/demo")
#define ZV_TEST_GAMES_DIR (std::string(kTestPathTests) + "/Zorvane/games")
#define ZV_GAME_TESTS_DIR (std::string(kTestPathTests) + "/games")
#define ZV_DEBUG_TESTS_DIR (std::string(kTestPathTests) + "/Files/Debug")
// A test program's golden images: tests/<its folder>/golden (ZV_TEST_FOLDER is set per program).
#define ZV_GRAPHICS_GOLDEN_DIR (std::string(kTestPathTests) + "/" ZV_TEST_FOLDER "/golden")

#include <string>
