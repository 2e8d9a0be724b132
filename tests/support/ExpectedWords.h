#pragma once
// Checks a run of 32-bit words in a game file against a hand-written list: numbers of each type,
// and string fields by the text they point at (or 0 for none).

#include "support/GameFileReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

struct ExpectedWord {
    enum class Kind { U32, I32, F32, Text };
    Kind kind = Kind::U32;
    uint32_t u = 0;
    int32_t i = 0;
    float f = 0.0f;
    std::optional<std::string> text; // Kind::Text: the text pointed at; none for offset 0
};

inline ExpectedWord WordU(uint32_t value)
{
    return {ExpectedWord::Kind::U32, value, 0, 0.0f, std::nullopt};
}
inline ExpectedWord WordI(int32_t value)
{
    return {ExpectedWord::Kind::I32, 0, value, 0.0f, std::nullopt};
}
inline ExpectedWord WordF(float value)
{
    return {ExpectedWord::Kind::F32, 0, 0, value, std::nullopt};
}
inline ExpectedWord WordText(std::optional<std::string> text)
{
    return {ExpectedWord::Kind::Text, 0, 0, 0.0f, std::move(text)};
}

// Checks the words from `at` in order; the position after the last.
inline uint32_t ExpectWords(const GameFileReader& r, uint32_t at, std::initializer_list<ExpectedWord> words)
{
    size_t index = 0;
    for (const ExpectedWord& word : words) {
        SCOPED_TRACE("word " + std::to_string(index++) + " at file offset " + std::to_string(at));
        switch (word.kind) {
        case ExpectedWord::Kind::U32:
            EXPECT_EQ(r.U32(at), word.u);
            break;
        case ExpectedWord::Kind::I32:
            EXPECT_EQ(r.I32(at), word.i);
            break;
        case ExpectedWord::Kind::F32:
            EXPECT_EQ(r.F32(at), word.f);
            break;
        case ExpectedWord::Kind::Text:
            EXPECT_EQ(r.TextOrNone(r.U32(at)), word.text);
            break;
        }
        at += 4;
    }
    return at;
}
