/*
 * Splits assembly lines into tokens and converts numbers, names and quoted texts between their
 * written and in-memory forms. The parsing and formatting sides are meant to mirror each other:
 * the escapes ZasmQuote writes are ones ZasmTokenize undoes, and a real number is formatted only
 * if parsing the result restores the same bits. Parsers report failure by returning false, while
 * the real formatters return an empty string. The separator test is shared by the tokenizer and
 * the plain-name check, so a change to it affects both reading and writing.
 */
#include "support/Zasm_Text.h"

#include <charconv>
#include <cstring>

namespace {
bool IsSeparator(char c)
{
    return c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n';
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

template <typename T> bool ParseReal(std::string_view text, T& value)
{
    if (text.empty())
        return false;
    // from_chars takes no leading '+'; accept it as the integer parser does.
    if (text.front() == '+')
        text.remove_prefix(1);
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Requiring ptr to reach the end rejects trailing characters, as in "1.5x". Out-of-range
    // values fail through ec.
    return ec == std::errc() && ptr == end;
}

// Bits must be an unsigned integer of the same size as T, because the memcpy calls below copy
// sizeof Bits bytes out of each value.
template <typename T, typename Bits> std::string FormatReal(T value)
{
    char buffer[64];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc())
        return {};
    std::string text(buffer, ptr);
    T back{};
    if (!ParseReal(text, back))
        return {};
    Bits a, b;
    std::memcpy(&a, &value, sizeof a);
    std::memcpy(&b, &back, sizeof b);
    // Compares bits rather than values: == would treat 0.0 and -0.0 as equal and would reject
    // every NaN. A NaN whose payload the text does not carry gives an empty string.
    return a == b ? text : std::string();
}
} // namespace

// Cuts one line into bare and quoted tokens, with ';' starting a comment only outside quotes. On
// failure, tokens may still hold those read before the error.
bool ZasmTokenize(std::string_view line, std::vector<ZasmToken>& tokens, std::string& error)
{
    tokens.clear();
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (IsSeparator(c)) {
            ++i;
            continue;
        }
        if (c == ';')
            break;
        if (c != '"') {
            size_t end = i;
            // A quote also ends a bare token, so a"b" gives two tokens. The first character is
            // already known to be none of these, so the token is never empty and the loop always
            // advances.
            while (end < line.size() && !IsSeparator(line[end]) && line[end] != ';' && line[end] != '"')
                ++end;
            tokens.push_back({std::string(line.substr(i, end - i)), false});
            i = end;
            continue;
        }
        // The flag marks the token as quoted, which keeps "12" in quotes distinct from a bare 12.
        // An empty pair of quotes still yields a token.
        ZasmToken token{{}, true};
        ++i;
        bool closed = false;
        while (i < line.size()) {
            const char d = line[i++];
            if (d == '"') {
                closed = true;
                break;
            }
            if (d != '\\') {
                token.text += d;
                continue;
            }
            // A backslash at the end of the line leaves closed false, so it is reported as
            // unterminated text.
            if (i >= line.size())
                break;
            const char e = line[i++];
            switch (e) {
            case '\\':
            case '"':
                token.text += e;
                break;
            case 'n':
                token.text += '\n';
                break;
            case 'r':
                token.text += '\r';
                break;
            case 't':
                token.text += '\t';
                break;
            case 'x': {
                // Both bounds are checked before reading, so a line ending in \x or \x4 gives the
                // error below. \x41 gives 4 * 16 + 1 = 65, the letter A.
                const int hi = i < line.size() ? HexDigit(line[i]) : -1;
                const int lo = i + 1 < line.size() ? HexDigit(line[i + 1]) : -1;
                if (hi < 0 || lo < 0) {
                    error = "\\x needs two hexadecimal digits";
                    return false;
                }
                if (hi == 0 && lo == 0) {
                    error = "a text cannot hold a NUL byte";
                    return false;
                }
                token.text += static_cast<char>(hi * 16 + lo);
                i += 2;
                break;
            }
            default:
                error = std::string("unknown escape \\") + e;
                return false;
            }
        }
        if (!closed) {
            error = "unterminated text";
            return false;
        }
        tokens.push_back(std::move(token));
    }
    return true;
}

// Accepts decimal or 0x digits with an optional sign, within low to high. high is unsigned so that
// full 64-bit patterns fit, and negative results are stored in bits as two's complement.
bool ZasmParseInteger(std::string_view text, int64_t low, uint64_t high, uint64_t& bits)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty())
        return false;
    uint64_t magnitude = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, magnitude, base);
    if (ec != std::errc() || ptr != end)
        return false;
    if (negative) {
        // Negates in unsigned arithmetic, which also works for the lowest int64. With low = -128
        // the limit is 128, so "-128" passes and is stored as 0xFFFFFFFFFFFFFF80. With low at 0 or
        // above, only -0 passes.
        const uint64_t limit = low < 0 ? ~static_cast<uint64_t>(low) + 1 : 0;
        if (magnitude > limit)
            return false;
        bits = ~magnitude + 1;
        return true;
    }
    if (magnitude > high || (low > 0 && magnitude < static_cast<uint64_t>(low)))
        return false;
    bits = magnitude;
    return true;
}

bool ZasmParseDouble(std::string_view text, double& value)
{
    return ParseReal(text, value);
}

bool ZasmParseFloat(std::string_view text, float& value)
{
    return ParseReal(text, value);
}

std::string ZasmFormatDouble(double value)
{
    return FormatReal<double, uint64_t>(value);
}

std::string ZasmFormatFloat(float value)
{
    return FormatReal<float, uint32_t>(value);
}

std::string ZasmHex(uint64_t value, int digits)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text(static_cast<size_t>(digits), '0');
    // Fills from the right and drops whatever does not fit in digits: 0x1234 with 2 digits gives
    // "0x34".
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        text[static_cast<size_t>(i)] = kDigits[value & 15];
    return "0x" + text;
}

bool ZasmIsPlainName(std::string_view name)
{
    // An empty name must be quoted, because written bare it would produce no token at all.
    if (name.empty())
        return false;
    for (char c : name)
        if (IsSeparator(c) || c == ';' || c == '"' || static_cast<unsigned char>(c) < 0x20)
            return false;
    return true;
}

std::string ZasmQuote(std::string_view text)
{
    std::string quoted = "\"";
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            quoted += "\\\"";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\r':
            quoted += "\\r";
            break;
        case '\t':
            quoted += "\\t";
            break;
        default:
            // Testing the unsigned value matters: where char is signed, bytes from 0x80 up would
            // compare below 0x20. As it is, UTF-8 bytes are copied unchanged.
            if (u < 0x20 || u == 0x7F)
                quoted += "\\x" + ZasmHex(u, 2).substr(2);
            else
                quoted += c;
        }
    }
    return quoted + "\"";
}

std::string ZasmNameToken(std::string_view name)
{
    return ZasmIsPlainName(name) ? std::string(name) : ZasmQuote(name);
}

uint32_t ZasmCodePoints(std::string_view text)
{
    uint32_t count = 0;
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): the pair C3 A9 counts
    // once. The text is not validated.
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}
