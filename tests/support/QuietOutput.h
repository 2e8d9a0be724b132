#pragma once
// Keeps what the code under test prints on standard output and error out of the test log while the
// object lives, for tests that check that text elsewhere (or not at all); a test that failed gets
// it written after all, with its failure messages in their place.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

class QuietOutput {
public:
    QuietOutput()
    {
        std::fflush(stdout);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
    }
    ~QuietOutput()
    {
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        if (testing::Test::HasFailure()) {
            std::fputs(out.c_str(), stdout);
            std::fflush(stdout);
            std::fputs(err.c_str(), stderr);
        }
    }
    QuietOutput(const QuietOutput&) = delete;
    QuietOutput& operator=(const QuietOutput&) = delete;
};
