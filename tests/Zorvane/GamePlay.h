#pragma once
// Plays the game folders of tests/games with the real runner, as Games_test.cpp describes.

#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// The folders of tests/games that hold an expected.txt, sorted.
std::vector<std::string> GameFolders();
// Plays the built game with the folder's settings and compares what it printed; with update set,
// writes what it printed into expected.txt instead. A golden form ("older") compares the saved images
// with the folder's "NAME.older.png" where there is one, else with "NAME.png".
void PlayAndCompare(const std::filesystem::path& folder, const std::filesystem::path& game, const TempDir& scratch,
                    bool update, const std::string& goldenForm = "");
// A test name made of the folder's name.
std::string GameTestName(const ::testing::TestParamInfo<std::string>& info);
