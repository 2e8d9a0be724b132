// String rows: conversions, single characters and indexing.
#include "Files/Function/Function_Math_String.h"
#include "Files/Function/Function_Math_StringText.h"

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Text.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {
// Largest width and number of decimals string_format writes: the text stays a few megabytes.
constexpr int32_t kFormatLimit = 1 << 20;
// Decimals of a double beyond which every digit is 0.
constexpr int32_t kExactDecimals = 1074;

} // namespace

// Lets RValue_ToText write into a block of the tracked allocator, copies the text into a
// std::string and frees the block. A failed allocation gives an empty text.
std::string StringValueText(const RValue* value)
{
    size_t capacity = 64;
    char* block = static_cast<char*>(MemoryManager::Alloc(capacity, __FILE__, __LINE__, false));
    if (block == nullptr)
        return {};
    block[0] = '\0';
    char* position = block;
    // Block, position and capacity are passed by address so that the writer can replace the block;
    // the copy and the Free below must therefore use the updated pointer.
    RValue_ToText(&position, &block, &capacity, value);
    std::string text(block);
    MemoryManager::Free(block);
    return text;
}

namespace {

// Fixed notation with the decimals, correctly rounded; NaN and infinities as "nan" and "inf".
std::string FixedText(double value, int32_t decimals)
{
    const int32_t exact = std::min(decimals, kExactDecimals);
    // The largest double has 309 digits before the point, so 400 leaves space for them, the sign
    // and the point, and to_chars cannot run out of room.
    std::string text(400 + static_cast<size_t>(exact), '\0');
    // to_chars ignores the locale, so the decimal separator is always a point.
    const auto r = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, exact);
    text.resize(static_cast<size_t>(r.ptr - text.data()));
    // Adds the zeros beyond the exact decimals; "nan" and "inf" must not get any.
    if (decimals > exact && std::isfinite(value))
        text.append(static_cast<size_t>(decimals - exact), '0');
    return text;
}
} // namespace

const char* StringArgText(const RValue* args, int index, const char** end)
{
    const RValue& arg = args[index];
    // A string argument's stored length gives the end directly; other values go through the getter
    // and are measured. The returned pointers refer to text this function does not own.
    if (RValue_Kind(arg) == KIND_STRING && arg.pRefString != nullptr && arg.pRefString->m_pText != nullptr) {
        *end = arg.pRefString->m_pText + arg.pRefString->m_length;
        return arg.pRefString->m_pText;
    }
    const char* text = KKGetString(args, index);
    *end = StringEnd(text);
    return text;
}

void StringOut::Finish(RValue* result)
{
    // The length must fit the record's 32-bit field. On this path the block stays with the
    // StringOut, whose destructor frees it.
    if (m_failed || m_text == nullptr || m_length > UINT32_MAX) {
        KKSetString(result, "");
        return;
    }
    // Room reserves one byte beyond the text, so the terminator always fits.
    m_text[m_length] = '\0';
    // A block much larger than its text (filters, invalid UTF-8 that re-encodes shorter) is trimmed.
    if (m_capacity > 2 * (m_length + 1) + 64) {
        // If the trim fails, the larger block is still valid and is used as it is.
        if (auto* trimmed = static_cast<char*>(MemoryManager::ReAlloc(m_text, m_length + 1, __FILE__, __LINE__)))
            m_text = trimmed;
    }
    // The record starts without text and takes over the block itself, which saves a copy.
    auto* record = new RefString(nullptr);
    record->m_pText = m_text;
    record->m_length = static_cast<uint32_t>(m_length);
    // The record owns the block now; without this the destructor would free the text of the
    // result.
    m_text = nullptr;
    RValue_SetUndefined(result);
    result->pRefString = record;
    result->kind = KIND_STRING;
}

void StringResult(RValue* result, const std::string& text)
{
    KKSetString(result, text.c_str());
}

void F_String(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    StringArgs<1> a(argc, args);
    StringResult(result, StringValueText(&a[0]));
}

void F_Real(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    StringArgs<1> a(argc, args);
    // A number is passed on unchanged; other kinds are converted by RValue_ToReal.
    RValue_SetNumber(result, RValue_Kind(a[0]) == KIND_NUMBER ? a[0].val : RValue_ToReal(&a[0]));
}

void F_StringFormat(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    StringArgs<3> a(argc, args);
    // A string is returned as it stands, and the width and decimals are ignored.
    if (a[0].kind == KIND_STRING) {
        KKSetString(result, KKGetString(*a, 0));
        return;
    }
    const double number = KKGetReal(*a, 0);
    // Negative counts become 0 and huge ones 1048576, which bounds the memory used.
    const int32_t total = std::clamp(KKGetInt32(*a, 1), 0, kFormatLimit);
    const int32_t decimals = std::clamp(KKGetInt32(*a, 2), 0, kFormatLimit);
    // The total covers only the part before the point: 3.14159 with 5 and 2 gives a width of 5 + 2
    // + 1 = 8, so "3.14" gets four spaces in front. Longer text is never cut.
    const size_t width = static_cast<size_t>(total) + static_cast<size_t>(decimals) + (decimals != 0 ? 1 : 0);
    std::string digits = FixedText(number, decimals);
    if (digits.size() < width)
        digits.insert(0, width - digits.size(), ' ');
    StringResult(result, digits);
}

void F_Chr(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    StringArgs<1> a(argc, args);
    const int32_t code = KKGetInt32(*a, 0);
    // Four bytes for the longest encoding and a zero that ends the text.
    char bytes[5] = {};
    // Negative codes also come here and keep their low seven bits, so -1 gives character 127. Code
    // 0 gives an empty string.
    if (code <= 127) {
        bytes[0] = static_cast<char>(code & 0x7F);
    } else {
        char* end = bytes;
        UTF8_AddChar(&end, static_cast<uint32_t>(code));
    }
    KKSetString(result, bytes);
}

void F_AnsiChar(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    StringArgs<1> a(argc, args);
    // Stores the low byte without encoding it: 233 gives the single byte 0xE9, where F_Chr encodes
    // the code as UTF-8.
    const char bytes[2] = {static_cast<char>(KKGetInt32(*a, 0) & 0xFF), '\0'};
    KKSetString(result, bytes);
}

void F_Ord(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    StringArgs<1> a(argc, args);
    const char* text = KKGetString(*a, 0);
    // Reads only the first character; the extraction moves the local pointer, not the argument.
    RValue_SetNumber(result, UTF8_ExtractChar(&text));
}

void F_StringLength(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    StringArgs<1> a(argc, args);
    RValue_SetNumber(result, UTF8_Strlen(KKGetString(*a, 0)));
}

void F_StringByteLength(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    StringArgs<1> a(argc, args);
    // Counts bytes, so a two-byte UTF-8 character adds 2.
    RValue_SetNumber(result, static_cast<double>(std::strlen(KKGetString(*a, 0))));
}

void F_StringCharAt(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    StringArgs<2> a(argc, args);
    const char* end = nullptr;
    const char* text = StringArgText(*a, 0, &end);
    const int32_t position = std::max(KKGetInt32(*a, 1), 1);
    // Positions below 1 count as 1. One past the text stops at its end, where nothing is appended
    // and the result is an empty string.
    const char* p = StringSkipChars(text, end, position - 1);
    StringOut character(4);
    character.AppendChars(&p, end, 1);
    character.Finish(result);
}

void F_StringOrdAt(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    StringArgs<2> a(argc, args);
    const char* end = nullptr;
    const char* text = StringArgText(*a, 0, &end);
    const int32_t position = std::max(KKGetInt32(*a, 1), 1);
    const char* p = StringSkipChars(text, end, position - 1);
    // A position past the text leaves p on the terminator, which gives -1.
    RValue_SetNumber(result, *p == '\0' ? -1.0 : static_cast<double>(UTF8_ExtractChar(&p)));
}

void F_StringByteAt(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    StringArgs<2> a(argc, args);
    const char* text = KKGetString(*a, 0);
    const int64_t length = static_cast<int64_t>(std::strlen(text));
    // The upper bound is at least 1 because std::clamp needs ordered bounds. In "abc", position 10
    // selects the third byte and position 0 the first.
    const int64_t position = std::clamp<int64_t>(KKGetInt32(*a, 1), 1, std::max<int64_t>(length, 1));
    // An empty string has no byte to select: 0.
    RValue_SetNumber(result, length == 0 ? 0.0 : static_cast<unsigned char>(text[position - 1]));
}

void F_StringSetByteAt(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    StringArgs<3> a(argc, args);
    // Works on a copy, so the argument's own text does not change.
    std::string text = KKGetString(*a, 0);
    const int32_t position = KKGetInt32(*a, 1);
    const int32_t byte = KKGetInt32(*a, 2);
    // Testing for at least 1 first keeps a negative position from becoming a huge size_t.
    const bool inside = position >= 1 && static_cast<size_t>(position) <= text.size();
    // A byte of 0 shortens the result, which ends at its first zero: "abc" with position 2 and
    // byte 0 gives "a".
    if (inside)
        text[static_cast<size_t>(position) - 1] = static_cast<char>(byte & 0xFF);
    // The copy is the result also when the error ends the call.
    StringResult(result, text);
    if (!inside)
        KKError("string_set_byte_at : index beyond end of string");
}
