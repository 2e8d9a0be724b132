#pragma once
// The buffer built-in tests' fixture: the buffer family registered, every buffer freed before and
// after each test, and buffers made as scripts make them.

#include "support/BuiltinHarness.h"

#include "Files/Function/Function_Buffer.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Code/Code_Function.h"

#include <gtest/gtest.h>

class BufferFamilyTest : public testing::Test {
protected:
    void SetUp() override
    {
        int32_t id = -1;
        if (!Function_Find("buffer_create", &id))
            InitBufferFunctions();
        FreeAllBuffers();
    }
    void TearDown() override { FreeAllBuffers(); }

    // buffer_create(size, kind, alignment).
    static int32_t Create(int32_t size, int32_t kind, int32_t alignment = 1)
    {
        return static_cast<int32_t>(CallBuiltin("buffer_create", {size, kind, alignment}).Number());
    }
};
