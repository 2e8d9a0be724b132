// Modules loaded on first use: the build's modules are found from the test program's folder, a
// missing module or entry is a clear error, and a module is loaded once.
#include "Host/Http/HttpModule.h"
#include "Host/Os/OptionalModule.h"

#include <gtest/gtest.h>

#include <string>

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
