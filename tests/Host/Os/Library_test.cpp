// Native libraries by full path only: a bare name, which the loader would look for in the system's
// folders, is refused; a full path loads and its symbols are found.
#include "Host/Os/Library.h"

#include <gtest/gtest.h>

#include <string>

TEST(Library, OnlyAFullPathIsLoaded)
{
    for (const char* name : {"libc.so.6", "./libc.so.6", "", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(name != nullptr ? name : "(null)");
        std::string error;
        EXPECT_EQ(host::LibraryLoad(name, &error), nullptr);
        EXPECT_EQ(error, "not a full path");
    }
    std::string error;
    void* library = host::LibraryLoad(kTestPathTestExtension, &error);
    ASSERT_NE(library, nullptr) << error;
    EXPECT_NE(host::LibrarySymbol(library, "sig_1"), nullptr);
    EXPECT_EQ(host::LibrarySymbol(library, "no_such_symbol"), nullptr);
    host::LibraryFree(library);
    EXPECT_EQ(host::LibraryLoad("/nonexistent/lib.so", &error), nullptr);
    EXPECT_FALSE(error.empty());
}
