/*
 * Turns the tokens of one instruction into bytes, plus a reference or a label name for the parts
 * that only the caller can settle. Encoder reads the tokens in order through Cursor: ParseMnemonic
 * finds the opcode and types, ParseOperands chooses the operand parser by them, and the results
 * collect in Parts. Run then packs the word in the newer layout, translates it for the older form
 * if needed, and fills the output only when everything has succeeded. A caller that receives a
 * label name must set the distance afterwards with ZasmSetBranchOffset.
 */
#include "support/Zasm_Encode.h"

#include "support/Zasm_Opcodes.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace {
// The signed word offset takes the low 23 bits of a branch word, which leaves bit 23 free for a
// flag.
constexpr uint32_t kBranchMask = 0x007FFFFF;
constexpr uint32_t kStructWith = 1u << 23;
constexpr uint32_t kPopEnvBreakOut = 0x00F00000;

// Reads forward over tokens it does not own. Peek and Take return null at the end, so callers test
// the pointer instead of asking Done first.
class Cursor {
public:
    explicit Cursor(std::span<const ZasmToken> tokens) : tokens_(tokens) {}
    bool Done() const { return next_ >= tokens_.size(); }
    const ZasmToken* Peek() const { return Done() ? nullptr : &tokens_[next_]; }
    const ZasmToken* Take() { return Done() ? nullptr : &tokens_[next_++]; }
    // Moves on only when the word matches. A quoted token never matches, so text in quotes is not
    // mistaken for a keyword.
    bool TakeKeyword(std::string_view word)
    {
        if (Done() || tokens_[next_].quoted || tokens_[next_].text != word)
            return false;
        ++next_;
        return true;
    }

private:
    std::span<const ZasmToken> tokens_;
    size_t next_ = 0;
};

// Keeps the quotes of a quoted token, so that a message shows whether a name or a text was given.
std::string Shown(const ZasmToken& token)
{
    return token.quoted ? ZasmQuote(token.text) : "'" + token.text + "'";
}

// The same rule that the assembler applies to a label before its colon, so a branch can name every
// label that can be defined.
bool IsIdentifier(std::string_view text)
{
    if (text.empty() || !(std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_'))
        return false;
    for (char c : text)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    return true;
}

// Low byte first. A size of 0 adds nothing, which is how an instruction without an operand passes
// through Run.
void PutLittleEndian(std::vector<uint8_t>& bytes, uint64_t value, uint32_t size)
{
    for (uint32_t i = 0; i < size; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The parts of one instruction as they are parsed.
struct Parts {
    const ZasmOpcode* op = nullptr;
    uint8_t first = 0;
    uint8_t second = 0;
    uint32_t operandSize = 0;
    uint64_t operand = 0;
    uint32_t imm = 0; // 16-bit immediate, or the low 24 bits of a branch word
    std::optional<ZasmRef> ref;
    std::string targetLabel;
};

// Holds the state of one instruction and is used once: some parsers add bits to the immediate
// instead of replacing it, and Run moves the reference and the label out.
class Encoder {
public:
    Encoder(std::span<const ZasmToken> tokens, ZasmForm form, std::string& error)
        : cursor_(tokens), form_(form), error_(error)
    {
    }

    bool Run(ZasmEncoded& encoded);

private:
    // Returns false so that a parser can report and leave in one statement.
    bool Fail(std::string message)
    {
        error_ = std::move(message);
        return false;
    }
    bool ParseMnemonic();
    bool ParseOperands();
    bool ParseVariableRef();
    bool ParseLiteral(bool allowFunction, bool allowString);
    bool ParseScope(const ZasmToken& token, uint16_t& imm);
    bool ParseScopeOperand();
    bool ParseValue16();
    bool ParseMode();
    bool ParseRawImm();
    bool ParseMove();
    bool ParseDup();
    bool ParseArgCount();
    bool ParseTarget();
    bool ParseBreak();
    bool ExpectToken(const ZasmToken*& token, std::string_view what);
    bool TakeInteger(std::string_view what, int64_t low, uint64_t high, std::string_view invalid, uint64_t& bits,
                     uint64_t multipleOf = 1);

    Cursor cursor_;
    ZasmForm form_;
    std::string& error_;
    Parts p_;
    std::string mnemonic_;
};

bool Encoder::ExpectToken(const ZasmToken*& token, std::string_view what)
{
    token = cursor_.Take();
    if (token == nullptr)
        return Fail(mnemonic_ + " needs " + std::string(what));
    return true;
}

// The next operand as an unquoted integer from low to high and a multiple of multipleOf (a power of
// two); a missing operand fails as ExpectToken does, another one as "<invalid>, not <operand>".
bool Encoder::TakeInteger(std::string_view what, int64_t low, uint64_t high, std::string_view invalid, uint64_t& bits,
                          uint64_t multipleOf)
{
    const ZasmToken* token = nullptr;
    if (!ExpectToken(token, what))
        return false;
    // The mask test works for negative numbers too, as their bits are in two's complement: with a
    // multiple of 4, -4 passes and -6 does not.
    if (token->quoted || !ZasmParseInteger(token->text, low, high, bits) || (bits & (multipleOf - 1)) != 0)
        return Fail(std::string(invalid) + ", not " + Shown(*token));
    return true;
}

// Splits a token such as "pop.e.v" into the base "pop" and the types e and v, then checks that
// their number suits the form of the opcode.
bool Encoder::ParseMnemonic()
{
    const ZasmToken* token = cursor_.Take();
    if (token == nullptr || token->quoted)
        return Fail("expected an instruction");
    // Kept as a member because later messages use it and the string view below points into it.
    mnemonic_ = token->text;
    // The mnemonic, then its type suffixes: the first two are kept, the others only counted.
    std::string_view text = mnemonic_;
    size_t dot = text.find('.');
    // Without a dot, find returns npos and the whole token is the base.
    const std::string_view base = text.substr(0, dot);
    p_.op = ZasmFindMnemonic(base);
    if (p_.op == nullptr)
        return Fail("unknown instruction '" + std::string(base) + "'");
    std::array<uint8_t, 2> typeList{};
    size_t typeCount = 0;
    // Each round drops the text up to the last dot found and takes the suffix up to the next dot
    // or the end.
    while (dot != std::string_view::npos) {
        text.remove_prefix(dot + 1);
        dot = text.find('.');
        const std::string_view suffix = text.substr(0, dot);
        const auto type = ZasmTypeFromSuffix(suffix);
        if (!type)
            return Fail("unknown type suffix '." + std::string(suffix) + "' in '" + mnemonic_ + "'");
        // A third suffix is not stored but still counted, so the checks below can refuse it
        // instead of ignoring it.
        if (typeCount < typeList.size())
            typeList[typeCount] = *type;
        ++typeCount;
    }
    const std::span<const uint8_t> types(typeList.data(), std::min(typeCount, typeList.size()));
    const std::string name(p_.op->mnemonic);
    switch (p_.op->form) {
    case ZasmOpForm::TwoTypes:
        if (typeCount != 2)
            return Fail(name + " takes two type suffixes, as in " + name + ".i.v");
        break;
    case ZasmOpForm::OneType:
    case ZasmOpForm::Break:
        if (typeCount == 0 || typeCount > 2)
            return Fail(name + " takes one type suffix (or two), as in " + name + ".v");
        break;
    case ZasmOpForm::Branch:
        if (typeCount != 0)
            return Fail(name + " takes no type suffix");
        break;
    }
    // A missing second type is encoded as 0, the value that the disassembler leaves out for these
    // instructions.
    p_.first = types.empty() ? 0 : types[0];
    p_.second = types.size() > 1 ? types[1] : 0;
    // Bit 0x40 of the opcode marks an operand after the word, sized by the first type alone.
    // Branches keep their target in the word itself and never have one.
    p_.operandSize = (p_.op->opcode & 0x40) != 0 && p_.op->form != ZasmOpForm::Branch ? ZasmOperandSize(p_.first) : 0;
    return true;
}

// Tries a scope name first, then a number.
bool Encoder::ParseScope(const ZasmToken& token, uint16_t& imm)
{
    if (!token.quoted) {
        if (const auto named = ZasmScopeFromName(token.text)) {
            imm = static_cast<uint16_t>(*named);
            return true;
        }
        uint64_t bits = 0;
        // The range covers the signed and the unsigned reading of 16 bits, so -1 and 65535 both
        // give 0xFFFF.
        if (ZasmParseInteger(token.text, -32768, 65535, bits)) {
            imm = static_cast<uint16_t>(bits);
            return true;
        }
    }
    return Fail("unknown scope " + Shown(token) + " (a scope name such as self or global, or a number)");
}

// A scope operand into the immediate.
bool Encoder::ParseScopeOperand()
{
    const ZasmToken* token = nullptr;
    uint16_t imm = 0;
    if (!ExpectToken(token, "a scope") || !ParseScope(*token, imm))
        return false;
    p_.imm = imm;
    return true;
}

// Splits "self.x[] write" into its parts: the scope goes to the immediate, the name becomes a
// reference, and "[]" and the flag words set or leave bits of the operand. Parts gets the operand
// and immediate only after all checks.
bool Encoder::ParseVariableRef()
{
    const ZasmToken* token = nullptr;
    if (!ExpectToken(token, "a variable reference such as self.x"))
        return false;
    const std::string_view text = token->text;
    // The first dot ends the scope, so in "self.a.b" the name is "a.b".
    const size_t dot = text.find('.');
    if (token->quoted || dot == std::string_view::npos)
        return Fail("expected a variable reference such as self.x, not " + Shown(*token));
    const std::string_view scopeText = text.substr(0, dot);
    std::string_view name = text.substr(dot + 1);

    uint32_t operand = 0;
    uint16_t imm = 0;
    // In both stack forms ScopeInWord stays clear, which tells them apart from a scope held in the
    // immediate.
    if (scopeText == "stack")
        imm = 0;
    else if (scopeText.starts_with("stack(") && scopeText.ends_with(")")) {
        uint64_t bits = 0;
        // Cuts "stack(" from the front and ")" from the end: "stack(12)" has 9 characters, so 2
        // are taken from position 6.
        if (!ZasmParseInteger(scopeText.substr(6, scopeText.size() - 7), -32768, 65535, bits))
            return Fail("stack(N) takes a 16-bit number, not '" + std::string(scopeText) + "'");
        imm = static_cast<uint16_t>(bits);
    } else {
        // ParseScope takes a token, so the part before the dot is wrapped in one. Its error
        // message then shows just that part.
        if (!ParseScope(ZasmToken{std::string(scopeText), false}, imm))
            return false;
        operand |= ZasmRefBits::ScopeInWord;
    }
    // Removed before the test for an empty name, so "self.[]" is reported as having no name.
    if (name.ends_with("[]"))
        name.remove_suffix(2);
    else
        operand |= ZasmRefBits::NoIndex;
    if (name.empty())
        return Fail("the variable reference " + Shown(*token) + " has no name");
    // A raw slot id goes straight into the operand and creates no reference, so a caller has
    // nothing to link for it.
    if (name.front() == '#') {
        uint64_t id = 0;
        if (!ZasmParseInteger(name.substr(1), 0, ZasmRefBits::SlotId, id))
            return Fail("a raw slot id is #0 to #134217727, not '" + std::string(name) + "'");
        operand |= static_cast<uint32_t>(id);
    } else
        p_.ref = ZasmRef{ZasmRef::Kind::Variable, 0, std::string(name), static_cast<int16_t>(imm)};

    // The two flags may come in either order, each at most once. The first other token ends the
    // loop and is left for Run to report.
    for (;;) {
        uint32_t bit = 0;
        if (cursor_.TakeKeyword("write"))
            bit = ZasmRefBits::ForWriting;
        else if (cursor_.TakeKeyword("inst"))
            bit = ZasmRefBits::InstanceScope;
        else
            break;
        if ((operand & bit) != 0)
            return Fail("a variable reference flag is given twice");
        operand |= bit;
    }
    if (form_ == ZasmForm::Older && (operand & ZasmRefBits::ForWriting) != 0)
        return Fail("the older bytecode form has no 'write' flag: that bit belongs to the reference chain");
    p_.operand = operand;
    p_.imm = imm;
    return true;
}

// Reads one operand as the first type demands and stores its bits. A name allowed by the
// parameters becomes a reference for the caller to resolve.
bool Encoder::ParseLiteral(bool allowFunction, bool allowString)
{
    const ZasmToken* token = nullptr;
    if (!ExpectToken(token, "an operand"))
        return false;
    const std::string& text = token->text;
    // Inside quotes a "#" is ordinary text, so only an unquoted one introduces raw bits.
    const bool raw = !token->quoted && text.starts_with("#");
    uint64_t bits = 0;
    switch (p_.first) {
    case ZasmType::Double: {
        double value = 0;
        // The raw form gives the exact bit pattern, for values that have no decimal text. If it
        // does not parse, the token goes on to the number check and gets its message.
        if (raw && ZasmParseInteger(text.substr(1), 0, UINT64_MAX, bits))
            break;
        if (token->quoted || !ZasmParseDouble(text, value))
            return Fail("expected a number for ." + std::string(ZasmTypeSuffix(p_.first)) + ", not " + Shown(*token));
        std::memcpy(&bits, &value, sizeof bits);
        break;
    }
    case ZasmType::Float: {
        float value = 0;
        if (raw && ZasmParseInteger(text.substr(1), 0, UINT32_MAX, bits))
            break;
        if (token->quoted || !ZasmParseFloat(text, value))
            return Fail("expected a number for .f, not " + Shown(*token));
        // The bits pass through a 32-bit word, which leaves the upper half of the operand zero.
        uint32_t word = 0;
        std::memcpy(&word, &value, sizeof word);
        bits = word;
        break;
    }
    case ZasmType::Int:
        // An integer is tried before a name, so a function whose name looks like a number must be
        // quoted.
        if (!token->quoted && ZasmParseInteger(text, INT32_MIN, UINT32_MAX, bits))
            break;
        // A name must be allowed here, not be empty and not begin with an unquoted "#". Without
        // quotes it must also be a plain name.
        if (!allowFunction || raw || (!token->quoted && !ZasmIsPlainName(text)) || text.empty())
            return Fail("expected an integer for .i, not " + Shown(*token));
        p_.ref = ZasmRef{ZasmRef::Kind::Function, 0, text, 0};
        break;
    case ZasmType::Long:
        if (token->quoted || !ZasmParseInteger(text, INT64_MIN, UINT64_MAX, bits))
            return Fail("expected an integer for .l, not " + Shown(*token));
        break;
    case ZasmType::Bool:
        // An integer is accepted beside the two words, so an operand that is neither 0 nor 1 can
        // be written too.
        if (!token->quoted && text == "true")
            bits = 1;
        else if (!token->quoted && text == "false")
            bits = 0;
        else if (token->quoted || !ZasmParseInteger(text, INT32_MIN, UINT32_MAX, bits))
            return Fail("expected true, false or an integer for .b, not " + Shown(*token));
        break;
    case ZasmType::String:
        // Quoted text becomes a reference only where the instruction allows a string. All else
        // falls through and must be a raw #index.
        if (allowString && token->quoted) {
            p_.ref = ZasmRef{ZasmRef::Kind::String, 0, text, 0};
            break;
        }
        [[fallthrough]];
    case ZasmType::Variable:
        if (!raw || !ZasmParseInteger(text.substr(1), 0, UINT32_MAX, bits))
            return Fail(std::string(allowString ? "expected a quoted text or #index" : "expected a raw operand #N") +
                        ", not " + Shown(*token));
        break;
    default:
        if (token->quoted || !ZasmParseInteger(text, 0, UINT32_MAX, bits))
            return Fail("expected an index for ." + std::string(ZasmTypeSuffix(p_.first)) + ", not " + Shown(*token));
        break;
    }
    p_.operand = bits;
    return true;
}

bool Encoder::ParseValue16()
{
    uint64_t bits = 0;
    if (!TakeInteger("a 16-bit value", -32768, 65535, "expected a 16-bit value (-32768 to 65535)", bits))
        return false;
    // A negative value arrives as 64 bits of two's complement, and the mask cuts -1 down to
    // 0xFFFF.
    p_.imm = static_cast<uint32_t>(bits & 0xFFFF);
    return true;
}

// The imm= operand is optional: without it the call succeeds and the immediate stays as it was.
// Any other token is left for Run to refuse.
bool Encoder::ParseRawImm()
{
    const ZasmToken* token = cursor_.Peek();
    if (token == nullptr || token->quoted || !token->text.starts_with("imm="))
        return true;
    cursor_.Take();
    uint64_t bits = 0;
    if (!ZasmParseInteger(std::string_view(token->text).substr(4), -32768, 65535, bits))
        return Fail("imm= takes a 16-bit value, not '" + token->text.substr(4) + "'");
    p_.imm = static_cast<uint32_t>(bits & 0xFFFF);
    return true;
}

// Takes any number of mode names, or imm= when there is no name at all.
bool Encoder::ParseMode()
{
    bool named = false;
    // A quoted or unknown word ends the loop without being taken.
    for (const ZasmToken* token = cursor_.Peek(); token != nullptr && !token->quoted; token = cursor_.Peek()) {
        const auto found = ZasmModeFromName(p_.op->opcode, token->text);
        if (!found)
            break;
        cursor_.Take();
        // The bits in 0x0F00 form one field with a single value, so two names within it conflict
        // even when their bits differ, as 0x0100 and 0x0200 do. A name outside it conflicts only
        // over its own bits.
        const uint32_t field = (*found & 0x0F00) != 0 ? 0x0F00u : *found;
        if ((p_.imm & field) != 0)
            return Fail("'" + token->text + "' conflicts with an earlier mode of " + mnemonic_);
        p_.imm |= *found;
        named = true;
    }
    // After a name, imm= is not read here, and Run refuses it as a leftover token.
    if (!named)
        return ParseRawImm();
    return true;
}

// Each distance is stored as a signed byte counting units of 4, hence the limits -128 * 4 = -512
// and 127 * 4 = 508.
bool Encoder::ParseMove()
{
    int64_t values[2];
    for (int64_t& value : values) {
        uint64_t bits = 0;
        if (!TakeInteger("two byte distances, as in pop.e.v 16, 0", -512, 508,
                         "a stack move distance is a multiple of 4 from -512 to 508", bits, 4))
            return false;
        value = static_cast<int64_t>(bits);
    }
    // The first distance goes into the low byte and the second into the high byte: "16, 0" gives
    // 0x0004, and a distance of -4 gives the byte 0xFF.
    p_.imm = static_cast<uint32_t>((values[0] / 4) & 0xFF) | static_cast<uint32_t>((values[1] / 4) & 0xFF) << 8;
    return true;
}

bool Encoder::ParseDup()
{
    if (cursor_.TakeKeyword("swap")) {
        uint64_t a = 0, b = 0;
        // Both tokens are taken before either is tested, so one message covers missing and bad
        // counts.
        const ZasmToken* ta = cursor_.Take();
        const ZasmToken* tb = cursor_.Take();
        if (ta == nullptr || tb == nullptr || ta->quoted || tb->quoted || !ZasmParseInteger(ta->text, 0, 2047, a) ||
            !ZasmParseInteger(tb->text, 0, 15, b))
            return Fail("dup swap takes two counts: 0 to 2047 units moved down, 0 to 15 units moved up");
        // Bit 15 marks the swap form, the second count sits in bits 11 to 14 and the first in the
        // low 11 bits: "swap 3, 2" gives 0x9003.
        p_.imm = 0x8000 | static_cast<uint32_t>(b) << 11 | static_cast<uint32_t>(a);
        return true;
    }
    uint64_t count = 0;
    if (!TakeInteger("a count of slots (1 to 32768) or swap", 1, 32768,
                     "dup takes a count of slots from 1 to 32768, or swap", count))
        return false;
    // Storing the count less one fits 1 to 32768 into 15 bits and keeps bit 15 clear, which would
    // otherwise mean swap.
    p_.imm = static_cast<uint32_t>(count - 1);
    return true;
}

bool Encoder::ParseArgCount()
{
    uint64_t count = 0;
    if (!TakeInteger("an argument count", 0, 65535, "expected an argument count (0 to 65535)", count))
        return false;
    p_.imm = static_cast<uint32_t>(count);
    return true;
}

// Accepts a word offset or a label. The two cannot be confused, since an identifier does not begin
// with a digit or a sign.
bool Encoder::ParseTarget()
{
    const ZasmToken* token = nullptr;
    if (!ExpectToken(token, "a label or a word offset"))
        return false;
    uint64_t bits = 0;
    // The limits are those of a signed 23-bit number, -4194304 to 4194303. An offset of -2 is
    // stored as 0x7FFFFE.
    if (!token->quoted && ZasmParseInteger(token->text, -(1 << 22), (1 << 22) - 1, bits)) {
        p_.imm |= static_cast<uint32_t>(bits) & kBranchMask;
        return true;
    }
    if (token->quoted || !IsIdentifier(token->text))
        return Fail("expected a label or a word offset, not " + Shown(*token));
    // The offset bits stay zero until the caller knows where the label is.
    p_.targetLabel = token->text;
    return true;
}

bool Encoder::ParseBreak()
{
    const ZasmToken* token = nullptr;
    if (!ExpectToken(token, "a sub-operation such as chkindex"))
        return false;
    if (!token->quoted) {
        if (const auto named = ZasmBreakFromName(token->text)) {
            p_.imm = *named;
            return true;
        }
        uint64_t bits = 0;
        if (ZasmParseInteger(token->text, 0, 65535, bits)) {
            p_.imm = static_cast<uint32_t>(bits);
            return true;
        }
    }
    return Fail("unknown break sub-operation " + Shown(*token));
}

// Chooses the parser from the opcode, the first type and the operand size. Disassembler::Operands
// makes the same choices in the other direction, so the two have to change together.
bool Encoder::ParseOperands()
{
    const uint8_t opcode = p_.op->opcode;
    const bool extra = p_.first == ZasmType::Extra;
    switch (p_.op->form) {
    case ZasmOpForm::Branch:
        // The break form has no target, so the keyword is tried before ParseTarget, which would
        // take it for a label.
        if (opcode == ZasmOp::PopEnv && cursor_.TakeKeyword("break")) {
            p_.imm = kPopEnvBreakOut;
            return true;
        }
        if (!ParseTarget())
            return false;
        // The flag is bit 23, outside the offset mask, so it survives when a label's distance is
        // filled in later.
        if (opcode == ZasmOp::PushEnv && cursor_.TakeKeyword("struct"))
            p_.imm |= kStructWith;
        return true;
    case ZasmOpForm::Break:
        // The operand is written before the sub-operation, and only when the type gives it a size.
        if (p_.operandSize > 0 && !ParseLiteral(false, false))
            return false;
        return ParseBreak();
    case ZasmOpForm::TwoTypes:
        if (opcode == ZasmOp::Pop || opcode == ZasmOp::PopV) {
            // Tested before the operand sizes because here the immediate holds two stack distances
            // instead of a mode or a scope.
            if (extra)
                return ParseMove();
            if (p_.operandSize == 4)
                return ParseVariableRef();
            if (p_.operandSize == 8)
                return ParseLiteral(false, false) && ParseRawImm();
            if (opcode == ZasmOp::PopV)
                return ParseScopeOperand();
            return ParseRawImm();
        }
        return ParseMode();
    case ZasmOpForm::OneType:
        break;
    }

    if (opcode >= 0xC0 && opcode <= 0xC3) {
        if (p_.operandSize == 0)
            return extra ? ParseValue16() : ParseRawImm();
        if (p_.first == ZasmType::Variable)
            return ParseVariableRef();
        // A function name is possible only with the int type. The string parameter matters only
        // for the string type, so it can be true throughout.
        return ParseLiteral(p_.first == ZasmType::Int, true) && ParseRawImm();
    }
    switch (opcode) {
    case ZasmOp::PushV:
        if (extra)
            return ParseValue16();
        if (p_.first == ZasmType::Variable)
            return ParseScopeOperand();
        return ParseRawImm();
    case ZasmOp::PushI:
        return ParseValue16();
    case ZasmOp::Dup:
        return ParseDup();
    case ZasmOp::CallV:
        return ParseArgCount();
    case ZasmOp::Call:
        // The callee, when the opcode carries one, comes before the argument count.
        if (p_.operandSize > 0 && !ParseLiteral(p_.first == ZasmType::Int, false))
            return false;
        return ParseArgCount();
    default:
        return ParseRawImm();
    }
}

// On failure the output object is left as it was and the error text is set.
bool Encoder::Run(ZasmEncoded& encoded)
{
    if (!ParseMnemonic() || !ParseOperands())
        return false;
    // A leftover token is an error, so nothing written on the line is dropped without notice.
    if (const ZasmToken* left = cursor_.Peek())
        return Fail("unexpected " + Shown(*left) + " after " + mnemonic_);

    uint32_t word = static_cast<uint32_t>(p_.op->opcode) << 24;
    // A branch uses all 24 bits below the opcode for its offset and flags. Other words hold the
    // second type in bits 20 to 23, the first in bits 16 to 19 and the immediate below: opcode
    // 0xC0, types 5 and 0 and immediate 1 give 0xC0050001.
    if (p_.op->form == ZasmOpForm::Branch)
        word |= p_.imm & 0x00FFFFFF;
    else
        word |= static_cast<uint32_t>(p_.second) << 20 | static_cast<uint32_t>(p_.first) << 16 | (p_.imm & 0xFFFF);
    if (form_ == ZasmForm::Older) {
        // Translation comes last, so parsing is the same for both forms. No result means that the
        // older form has no such instruction; the operand bytes are not translated.
        const auto older = ZasmOlderWord(word);
        if (!older) {
            if (p_.op->opcode == ZasmOp::Set)
                return Fail("the older bytecode form has only the comparisons lt, le, eq, ne, ge and gt");
            return Fail(std::string(p_.op->mnemonic) + " is not in the older bytecode form");
        }
        word = *older;
    }
    // The caller may reuse one object for many instructions. The bytes are cleared, and the
    // reference and label are assigned even when empty, so nothing remains from the one before.
    encoded.bytes.clear();
    PutLittleEndian(encoded.bytes, word, 4);
    PutLittleEndian(encoded.bytes, p_.operand, p_.operandSize);
    encoded.ref = std::move(p_.ref);
    encoded.targetLabel = std::move(p_.targetLabel);
    return true;
}
} // namespace

bool ZasmEncodeInstruction(std::span<const ZasmToken> tokens, ZasmForm form, ZasmEncoded& encoded, std::string& error)
{
    Encoder encoder(tokens, form, error);
    return encoder.Run(encoded);
}

// Changes only the 23 offset bits and keeps the opcode and the flag above them. The word must
// already be in the bytes at the given position.
bool ZasmSetBranchOffset(std::vector<uint8_t>& bytes, size_t at, int64_t words)
{
    // Checked on the 64-bit value, before the cast and mask below could cut a distance that is too
    // large down to a wrong one that fits.
    if (words < -(1 << 22) || words >= (1 << 22))
        return false;
    const uint32_t word = ZasmReadWord(bytes, at);
    ZasmWriteWord(bytes, at, (word & ~kBranchMask) | (static_cast<uint32_t>(words) & kBranchMask));
    return true;
}

// Built byte by byte, so the result does not depend on the byte order or alignment rules of the
// machine. Four bytes must exist from the given position, as no bounds are checked.
uint32_t ZasmReadWord(std::span<const uint8_t> bytes, size_t at)
{
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// Overwrites four bytes in place and never grows the vector, so they must already be there.
void ZasmWriteWord(std::vector<uint8_t>& bytes, size_t at, uint32_t word)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(word >> (8 * i));
}
