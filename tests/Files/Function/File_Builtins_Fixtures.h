#pragma once
// Fixtures shared by the tests of the file built-ins: the family registered alone over a scratch
// save area and game folder, with the current directory in the game folder as at a game's start.

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_File.h"
#include "support/BuiltinHarness.h"
#include "support/FileAreas.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

using Texts = std::vector<std::string>;

class FileBuiltins : public testing::Test {
protected:
    void SetUp() override
    {
        Function_Free();
        InitFileFunctions();
        m_previousDirectory = fs::current_path();
        fs::current_path(areas.game);
    }
    void TearDown() override
    {
        FileFunctions_CloseAll();
        Function_Free();
        fs::current_path(m_previousDirectory);
    }

    static std::string ReadText(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void WriteText(const fs::path& path, const std::string& bytes)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    FileAreas areas;

private:
    fs::path m_previousDirectory;
};
