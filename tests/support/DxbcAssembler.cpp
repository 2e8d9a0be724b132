#include "support/Dxbc.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

enum OperandType : uint32_t {
    OT_TEMP = 0,
    OT_INPUT = 1,
    OT_OUTPUT = 2,
    OT_IMMEDIATE32 = 4,
    OT_SAMPLER = 6,
    OT_RESOURCE = 7,
    OT_CONSTANT_BUFFER = 8,
};

struct Instruction {
    const char* name;
    uint32_t opcode;
    int operands;
};

const Instruction INSTRUCTIONS[] = {
    {"add", 0x00, 3}, {"dp3", 0x10, 3}, {"dp4", 0x11, 3}, {"itof", 0x2B, 2}, {"mad", 0x32, 4},    {"min", 0x33, 3},
    {"max", 0x34, 3}, {"mov", 0x36, 2}, {"mul", 0x38, 3}, {"utof", 0x56, 2}, {"sample", 0x45, 4},
};

std::string Trim(std::string_view text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        begin++;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        end--;
    return std::string(text.substr(begin, end - begin));
}

// Splits at commas outside parentheses.
std::vector<std::string> SplitOperands(const std::string& text)
{
    std::vector<std::string> parts;
    int depth = 0;
    std::string current;
    for (char c : text) {
        if (c == '(')
            depth++;
        if (c == ')')
            depth--;
        if (c == ',' && depth == 0) {
            parts.push_back(Trim(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!Trim(current).empty())
        parts.push_back(Trim(current));
    return parts;
}

int ComponentIndex(char c)
{
    const char* letters = "xyzw";
    const char* at = std::strchr(letters, c);
    return c != '\0' && at != nullptr ? static_cast<int>(at - letters) : -1;
}

bool ParseUnsigned(const std::string& text, uint32_t& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    value = static_cast<uint32_t>(std::strtoul(text.c_str(), &end, 10));
    return *end == '\0';
}

uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Appends one operand's tokens; a destination gets a mask, a source a swizzle.
bool EncodeOperand(const std::string& text, bool destination, std::vector<uint32_t>& out, std::string& error)
{
    if (text.rfind("l(", 0) == 0 && text.back() == ')') {
        std::vector<std::string> values = SplitOperands(text.substr(2, text.size() - 3));
        if (values.size() != 1 && values.size() != 4) {
            error = "an immediate holds one or four values";
            return false;
        }
        out.push_back((values.size() == 1 ? 1u : 2u) | OT_IMMEDIATE32 << 12);
        for (const std::string& v : values)
            out.push_back(v.find_first_of(".e") != std::string::npos
                              ? FloatBits(std::strtof(v.c_str(), nullptr))
                              : static_cast<uint32_t>(std::strtol(v.c_str(), nullptr, 10)));
        return true;
    }
    std::string reg = text, components;
    if (size_t dot = text.find('.'); dot != std::string::npos) {
        reg = text.substr(0, dot);
        components = text.substr(dot + 1);
    }
    uint32_t type;
    std::string number;
    if (reg.rfind("cb", 0) == 0) {
        type = OT_CONSTANT_BUFFER;
        number = reg.substr(2);
    } else if (!reg.empty() && std::strchr("rvots", reg[0]) != nullptr) {
        const char kinds[] = "rvots";
        const uint32_t types[] = {OT_TEMP, OT_INPUT, OT_OUTPUT, OT_RESOURCE, OT_SAMPLER};
        type = types[std::strchr(kinds, reg[0]) - kinds];
        number = reg.substr(1);
    } else {
        error = "unknown operand " + text;
        return false;
    }
    uint32_t index0 = 0, index1 = 0;
    bool twoIndices = false;
    if (size_t open = number.find('['); open != std::string::npos) {
        if (number.back() != ']' || !ParseUnsigned(number.substr(open + 1, number.size() - open - 2), index1)) {
            error = "bad index in " + text;
            return false;
        }
        number = number.substr(0, open);
        twoIndices = true;
    }
    if (!ParseUnsigned(number, index0) || twoIndices != (type == OT_CONSTANT_BUFFER)) {
        error = "bad register in " + text;
        return false;
    }
    uint32_t token = type << 12 | (twoIndices ? 2u : 1u) << 20;
    if (type == OT_SAMPLER) {
        // no components
    } else if (destination) {
        uint32_t mask = 0;
        for (char c : components.empty() ? std::string("xyzw") : components) {
            if (ComponentIndex(c) < 0) {
                error = "bad mask in " + text;
                return false;
            }
            mask |= 1u << ComponentIndex(c);
        }
        token |= 2u | mask << 4; // four components, mask mode
    } else {
        std::string swizzle = components.empty() ? std::string("xyzw") : components;
        while (swizzle.size() < 4)
            swizzle += swizzle.back();
        uint32_t bits = 0;
        for (size_t i = 0; i < 4; i++) {
            if (swizzle.size() != 4 || ComponentIndex(swizzle[i]) < 0) {
                error = "bad swizzle in " + text;
                return false;
            }
            bits |= static_cast<uint32_t>(ComponentIndex(swizzle[i])) << (2 * i);
        }
        token |= 2u | 1u << 2 | bits << 4; // four components, swizzle mode
    }
    out.push_back(token);
    out.push_back(index0);
    if (twoIndices)
        out.push_back(index1);
    return true;
}

// A declaration's register operand: v/o with a mask, t/s without components, cb with its size.
bool EncodeDeclaration(const std::string& op, const std::vector<std::string>& words, std::vector<uint32_t>& out,
                       std::string& error)
{
    auto argument = [&](size_t i) { return i < words.size() ? words[i] : std::string(); };
    std::vector<uint32_t> body;
    uint32_t opcode = 0;
    if (op == "dcl_temps") {
        uint32_t count = 0;
        if (!ParseUnsigned(argument(1), count)) {
            error = "dcl_temps needs a count";
            return false;
        }
        opcode = 0x68;
        body.push_back(count);
    } else if (op == "dcl_constantbuffer") {
        opcode = 0x59;
        if (!EncodeOperand(argument(1), false, body, error))
            return false;
    } else if (op == "dcl_sampler") {
        opcode = 0x5A;
        if (!EncodeOperand(argument(1), false, body, error))
            return false;
    } else if (op == "dcl_resource_texture2d") {
        opcode = 0x58 | 3u << 11;
        if (!EncodeOperand(argument(1), false, body, error))
            return false;
        body[0] &= ~0xFFFu;     // a resource declaration names no components
        body.push_back(0x5555); // four float return values
    } else if (op == "dcl_input" || op == "dcl_output") {
        opcode = op == "dcl_input" ? 0x5F : 0x65;
        if (!EncodeOperand(argument(1), true, body, error))
            return false;
    } else if (op == "dcl_input_ps") {
        const char* modes[] = {"", "constant", "linear"};
        uint32_t mode = 0;
        for (uint32_t m = 1; m < 3; m++)
            if (argument(1) == modes[m])
                mode = m;
        if (mode == 0) {
            error = "dcl_input_ps needs constant or linear";
            return false;
        }
        opcode = 0x62 | mode << 11;
        if (!EncodeOperand(argument(2), true, body, error))
            return false;
    } else if (op == "dcl_output_siv") {
        if (argument(2) != "position") {
            error = "dcl_output_siv knows only position";
            return false;
        }
        opcode = 0x67;
        if (!EncodeOperand(argument(1), true, body, error))
            return false;
        body.push_back(1);
    } else {
        error = "unknown statement " + op;
        return false;
    }
    out.push_back(opcode | static_cast<uint32_t>(body.size() + 1) << 24);
    out.insert(out.end(), body.begin(), body.end());
    return true;
}

} // namespace

bool DxbcAssemble(std::string_view text, std::vector<uint32_t>& tokens, std::string& error)
{
    tokens.clear();
    std::istringstream lines{std::string(text)};
    std::string line;
    int number = 0;
    bool haveVersion = false;
    while (std::getline(lines, line)) {
        number++;
        if (size_t comment = line.find(';'); comment != std::string::npos)
            line.resize(comment);
        line = Trim(line);
        if (line.empty())
            continue;
        std::string op = line.substr(0, line.find_first_of(" \t"));
        std::string rest = Trim(line.substr(op.size()));
        std::string lineError;
        if (!haveVersion) {
            if (op != "vs_4_0" && op != "ps_4_0") {
                error = "line " + std::to_string(number) + ": the first statement is vs_4_0 or ps_4_0";
                return false;
            }
            tokens.push_back(op == "vs_4_0" ? 0x00010040u : 0x00000040u);
            tokens.push_back(0); // length, set at the end
            haveVersion = true;
            continue;
        }
        if (op == "ret") {
            tokens.push_back(0x3E | 1u << 24);
            continue;
        }
        if (op.rfind("dcl_", 0) == 0) {
            std::vector<std::string> words;
            std::istringstream parts(line);
            for (std::string w; parts >> w;)
                words.push_back(w);
            if (!EncodeDeclaration(op, words, tokens, lineError)) {
                error = "line " + std::to_string(number) + ": " + lineError;
                return false;
            }
            continue;
        }
        bool saturate = false;
        if (op.size() > 4 && op.substr(op.size() - 4) == "_sat") {
            saturate = true;
            op.resize(op.size() - 4);
        }
        const Instruction* instruction = nullptr;
        for (const Instruction& candidate : INSTRUCTIONS)
            if (op == candidate.name)
                instruction = &candidate;
        std::vector<std::string> operands = SplitOperands(rest);
        if (instruction == nullptr || static_cast<int>(operands.size()) != instruction->operands) {
            error = "line " + std::to_string(number) + ": " +
                    (instruction == nullptr ? "unknown instruction " + op : "wrong operand count");
            return false;
        }
        std::vector<uint32_t> body;
        for (size_t i = 0; i < operands.size(); i++)
            if (!EncodeOperand(operands[i], i == 0, body, lineError)) {
                error = "line " + std::to_string(number) + ": " + lineError;
                return false;
            }
        tokens.push_back(instruction->opcode | (saturate ? 1u << 13 : 0u) |
                         static_cast<uint32_t>(body.size() + 1) << 24);
        tokens.insert(tokens.end(), body.begin(), body.end());
    }
    if (!haveVersion) {
        error = "no shader version";
        return false;
    }
    tokens[1] = static_cast<uint32_t>(tokens.size());
    return true;
}
