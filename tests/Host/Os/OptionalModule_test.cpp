// Modules loaded on first use: the build's modules are found from the test program's folder, a
// missing module or entry is a clear error, and a module is loaded, or found missing, once a run.
#include "Host/Entry/ModulePath.h"
#include "Host/Http/HttpModule.h"
#include "Host/Os/OptionalModule.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

TEST(OptionalModule, TheBuildsModulesAreFoundFromTheProgramsFolder)
{
    std::string error;
    const host::HttpModule* http = host::LoadHttpModule(&error);
    ASSERT_NE(http, nullptr) << error;
    EXPECT_NE(http->perform, nullptr);
    EXPECT_NE(http->openTls, nullptr);
    EXPECT_EQ(host::LoadHttpModule(&error), http);
    void* entry = host::OptionalModuleEntry("zorvane_http.so", "ZorvaneHttpModule", &error);
    ASSERT_NE(entry, nullptr) << error;
    EXPECT_EQ(host::OptionalModuleEntry("zorvane_http.so", "ZorvaneHttpModule", &error), entry);
}

TEST(OptionalModule, AMissingModuleOrEntryIsAClearError)
{
    std::string error;
    EXPECT_EQ(host::OptionalModuleEntry("zorvane_nothing.so", "ZorvaneNothing", &error), nullptr);
    EXPECT_NE(error.find("the module zorvane_nothing.so is not installed"), std::string::npos) << error;
    EXPECT_NE(error.find("/lib/zorvane/zorvane_nothing.so"), std::string::npos) << error;

    error.clear();
    EXPECT_EQ(host::OptionalModuleEntry("zorvane_http.so", "ZorvaneNothing", &error), nullptr);
    EXPECT_EQ(error, "the module zorvane_http.so has no entry ZorvaneNothing");
}

TEST(OptionalModule, AModuleFoundMissingIsNotLookedForAgain)
{
    // A name of this process's own, so that test programs running at once never share the file.
    const std::string fileName = "zorvane_late_" + std::to_string(getpid()) + ".so";
    std::string first;
    ASSERT_EQ(host::OptionalModuleEntry(fileName.c_str(), "ZorvaneHttpModule", &first), nullptr);
    EXPECT_NE(first.find("is not installed"), std::string::npos) << first;

    // A real module put where the first look searched: the run keeps the answer it had.
    const std::filesystem::path folder = std::filesystem::path(host::GetModulePath()).parent_path();
    const std::filesystem::path late = folder / fileName;
    std::error_code failed;
    std::filesystem::copy_file(folder / "../lib/zorvane/zorvane_http.so", late, failed);
    ASSERT_FALSE(failed) << failed.message();
    std::string second;
    EXPECT_EQ(host::OptionalModuleEntry(fileName.c_str(), "ZorvaneHttpModule", &second), nullptr);
    EXPECT_EQ(second, first);
    std::filesystem::remove(late, failed);
}
