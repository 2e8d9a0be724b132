#pragma once
// Fixtures shared by the tests of the operating-system built-ins: the family registered alone,
// environment variables set for one test, and a scratch save area and game folder.

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_OS.h"
#include "Files/Support/LoadSave.h"
#include "support/EnvOverride.h"
#include "support/FileAreas.h"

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
