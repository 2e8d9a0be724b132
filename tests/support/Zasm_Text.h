#pragma once
// Lexical pieces of the zasm text shared by the assembler, the disassembler and the tools: tokens,
// numbers and quoted texts.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ZasmToken {
    std::string text; // for a quoted token, the text after escapes
    bool quoted = false;
};

// Splits one line. Blanks and commas separate tokens; ';' outside a quoted text starts a comment.
// Quoted texts take the escapes \\ \" \n \r \t and \xHH (but not a NUL byte: texts end at one).
bool ZasmTokenize(std::string_view line, std::vector<ZasmToken>& tokens, std::string& error);

// A decimal or "0x" hexadecimal integer with an optional sign, within [low, high]; the result is
// its two's complement bit pattern, so negative values and the unsigned upper range both fit.
bool ZasmParseInteger(std::string_view text, int64_t low, uint64_t high, uint64_t& bits);
bool ZasmParseDouble(std::string_view text, double& value);
bool ZasmParseFloat(std::string_view text, float& value);

// Shortest text that reads back to the same bits; empty when no decimal text does (a NaN with a
// payload), in which case the raw bits are written instead.
std::string ZasmFormatDouble(double value);
std::string ZasmFormatFloat(float value);
std::string ZasmHex(uint64_t value, int digits);

// A name as a token: bare when it holds no blank, comma, ';' or '"' and is not empty, else quoted.
std::string ZasmNameToken(std::string_view name);
std::string ZasmQuote(std::string_view text);
bool ZasmIsPlainName(std::string_view name);

// Number of UTF-8 code points in the text: the bytes that do not continue a sequence.
uint32_t ZasmCodePoints(std::string_view text);
