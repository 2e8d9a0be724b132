/*
 * Gives tests that load game files a clean start and readable consoles. Setting up resets the
 * loader, saves the current console globals, and then points the error console at an in-memory
 * capture and the other two at log files in a fresh temporary directory. A test reads the captured
 * text back through the accessors. Tearing down resets the loader while the capture is still
 * installed, then restores the consoles and deletes the directory. A derived fixture that
 * overrides either step must call the base version.
 */
#pragma once
// What the loader tests share: the consoles captured (the error console's text, and what the
// debug and output consoles write to their log files), and every loader global put back to its
// state before any game file, before and after each test.

#include "Files/Base/Console.h"
#include "Files/GameFile/GameFile_Options.h"
#include "Files/GameFile/GameFile_DebugInfo.h"
#include "Files/GameFile/GameFile_Form.h"
#include "Files/GameFile/GameFile_Tables.h"
#include "Files/Runner/Runner_Chunks.h"
#include "Files/Runner/Runner_GameLoad.h"
#include "Files/GameFile/GameFile_General.h"
#include "Files/Runner/Runner_Ini.h"
#include "Files/Runner/Runner_Directories.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Support/Support_OS_Hooks.h"
#include "Files/Variable/Variable_GlobalPaths.h"
#include "Host/Os/Clock.h"
#include "Platform/MemoryManager.h"
#include "Zorvane_CommandLine.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class CapturingConsole : public tagIConsole {
public:
    // The attribute counts the implicit this as argument 1, so the format is 2 and the values
    // start at 3. Output of 4096 characters or more is cut to 4095.
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)))
    {
        char line[4096];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        text += line;
    }
    std::string text;
};

inline void ResetLoaderState()
{
    FreeGameData();
    GEN8_Reset();
    Option_SetDefaults();
    // Freed before the assignment below overwrites the struct, which would otherwise lose the only
    // pointer seen here.
    MemoryManager::Free(g_IniSettings.debuggerAddress);
    g_IniSettings = RunnerIniSettings{};
    g_AllowedOrientations = OS_AllowedOrientations{};
    CommandLine_Reset();
    ResetDataDirectory();
    Variable_FreeWorkingDirectory();
    ResetSaveDirectory();
    g_pPreGraphicsInit = nullptr;
    Timing_SetSleepMargin(10);
}

class LoaderTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetLoaderState();
        // Saved ahead of the assertion below, because gtest calls TearDown even when SetUp fails
        // and it writes these values back.
        m_savedSettings = g_ConsoleSettings;
        m_savedError = ErrorConsole;
        ErrorConsole = &m_error;
        std::string pattern = (std::filesystem::temp_directory_path() / "zv_loader_XXXXXX").string();
        // mkdtemp replaces the X's in place, so the string has to be writable.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        m_debugLog = (m_root / "debug.log").string();
        m_outputLog = (m_root / "output.log").string();
        g_ConsoleSettings = ConsoleSettings{};
        // The settings hold bare pointers into the member strings, which must stay unchanged until
        // TearDown has restored the old settings.
        g_ConsoleSettings.debugOutputFile = m_debugLog.c_str();
        g_ConsoleSettings.debugOutputEnabled = true;
        g_ConsoleSettings.outputFile = m_outputLog.c_str();
        g_ConsoleSettings.outputEnabled = true;
    }
    void TearDown() override
    {
        ResetLoaderState();
        ErrorConsole = m_savedError;
        g_ConsoleSettings = m_savedSettings;
        std::filesystem::remove_all(m_root);
    }

    std::string ErrorText() const { return m_error.text; }
    std::string DebugText() const { return ReadFile(m_debugLog); }
    std::string OutputText() const { return ReadFile(m_outputLog); }
    void ClearConsoles()
    {
        m_error.text.clear();
        std::filesystem::remove(m_debugLog);
        std::filesystem::remove(m_outputLog);
    }

    // A missing file yields an empty string, so a log that was never written or has been cleared
    // reads as no text.
    static std::string ReadFile(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void WriteFile(const std::filesystem::path& path, const void* data, size_t size)
    {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    std::filesystem::path m_root;

private:
    CapturingConsole m_error;
    tagIConsole* m_savedError = nullptr;
    ConsoleSettings m_savedSettings;
    std::string m_debugLog;
    std::string m_outputLog;
};
