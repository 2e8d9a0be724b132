#pragma once
// Fixtures shared by the tests of the operating-system built-ins: the family registered alone,
// environment variables set for one test, and a scratch save area and game folder.

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_OS.h"
#include "Files/IO/LoadSave.h"
#include "support/EnvOverride.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

using Texts = std::vector<std::string>;

// A scratch folder with a save area and a game folder, set as the file areas while it lives.
class FileAreas {
public:
    FileAreas()
    {
        std::string pattern = (fs::temp_directory_path() / "zv_osb_XXXXXX").string();
        root = mkdtemp(pattern.data());
        save = root / "save";
        game = root / "game";
        fs::create_directories(save);
        fs::create_directories(game);
        LoadSave_SetSaveDirectory(save.c_str());
        LoadSave_SetBundleDirectory(game.c_str());
    }
    ~FileAreas()
    {
        LoadSave_SetSaveDirectory(nullptr);
        LoadSave_SetBundleDirectory(nullptr);
        fs::remove_all(root);
    }
    static void Write(const fs::path& path) { std::ofstream(path) << "x"; }

    fs::path root, save, game;
};

// Only the operating-system family is registered while a test runs.
class OSBuiltins : public testing::Test {
protected:
    void SetUp() override
    {
        Function_Free();
        InitOSFunctions();
    }
    void TearDown() override { Function_Free(); }
};
