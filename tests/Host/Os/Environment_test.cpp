#include "Host/Os/Environment.h"
#include "Host/Os/TempDirectory.h"

#include "Platform/MemoryManager.h"
#include "Platform/Random.h"
#include "ScratchDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
struct TrackedFree {
    void operator()(char* p) const { MemoryManager::Free(p); }
};
using Text = std::unique_ptr<char, TrackedFree>;

// Sets or clears a variable for one test and puts the old value back afterwards.
class EnvironmentVariable {
public:
    explicit EnvironmentVariable(const char* name) : name(name)
    {
        if (const char* value = std::getenv(name))
            saved = value;
    }
    ~EnvironmentVariable()
    {
        if (saved)
            setenv(name, saved->c_str(), 1);
        else
            unsetenv(name);
    }
    void Set(const char* value)
    {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }

private:
    const char* name;
    std::optional<std::string> saved;
};

// Restores the working directory when a test changed it.
class WorkingDirectory {
public:
    WorkingDirectory() : saved(fs::current_path()) {}
    ~WorkingDirectory() { fs::current_path(saved); }

private:
    fs::path saved;
};
} // namespace

using Environment = ScratchDirectory;

TEST_F(Environment, VariablesComeBackAsNewTexts)
{
    EnvironmentVariable variable("ZV_TEST_VARIABLE");
    variable.Set("wert ä €");
    Text value(GetEnvironmentVariableUTF8("ZV_TEST_VARIABLE"));
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value.get(), "wert ä €");
    EXPECT_TRUE(MemoryManager::IsAllocated(value.get()));

    variable.Set("");
    Text empty(GetEnvironmentVariableUTF8("ZV_TEST_VARIABLE"));
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty.get(), "");

    variable.Set(nullptr);
    EXPECT_EQ(GetEnvironmentVariableUTF8("ZV_TEST_VARIABLE"), nullptr);
    EXPECT_EQ(GetEnvironmentVariableUTF8(nullptr), nullptr);
}

TEST(TempDirectory, FirstSetVariableWins)
{
    EnvironmentVariable tmpdir("TMPDIR"), temp("temp"), tmp("tmp");
    struct Case {
        const char* tmpdir;
        const char* temp;
        const char* tmp;
        const char* expected;
    } cases[] = {
        {"/x/tmpdir", "/x/temp", "/x/tmp", "/x/tmpdir"},
        {nullptr, "/x/temp", "/x/tmp", "/x/temp"},
        {nullptr, nullptr, "/x/tmp", "/x/tmp"},
        {nullptr, nullptr, nullptr, "/tmp"},
        {"", "", "/x/tmp", "/x/tmp"},
        {"", nullptr, nullptr, "/tmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tmpdir ? c.tmpdir : "-") + " " + (c.temp ? c.temp : "-") + " " +
                     (c.tmp ? c.tmp : "-"));
        tmpdir.Set(c.tmpdir);
        temp.Set(c.temp);
        tmp.Set(c.tmp);
        EXPECT_STREQ(TempDirectory_Init(), c.expected);
        Text copy(TempDirectory_Get());
        ASSERT_NE(copy, nullptr);
        EXPECT_STREQ(copy.get(), c.expected);
        EXPECT_TRUE(MemoryManager::IsAllocated(copy.get()));
    }
}
