// Code blocks to text. Every instruction line is read back through the assembler's encoder and
// compared with the bytes it came from; a word that no line reproduces exactly is written as
// ".word", so that text and bytes always round-trip.

#include "support/Zasm.h"
#include "support/Zasm_Encode.h"
#include "support/Zasm_Opcodes.h"

#include <cstring>
#include <map>
#include <optional>

namespace {

// The bytes behind one line of output. Items follow each other without gaps and together cover the
// whole code.
struct Item {
    uint32_t at = 0;
    uint32_t size = 0;  // bytes the line covers
    bool bytes = false; // trailing bytes that make no whole word
};

// The low 23 bits are a signed count of words with bit 22 as the sign: 0x000003 is 3, and 0x7FFFFF
// is -1 once the upper bits are filled.
int32_t BranchOffset(uint32_t word)
{
    const uint32_t bits = word & 0x007FFFFF;
    return (bits & 0x00400000) != 0 ? static_cast<int32_t>(bits | 0xFF800000) : static_cast<int32_t>(bits);
}

// The low half of the word read as signed, so 0xFFFF gives "-1".
std::string Signed16(uint32_t imm)
{
    return std::to_string(static_cast<int16_t>(imm & 0xFFFF));
}

// A scope without a name is written as its signed number, which the encoder's ParseScope also
// accepts.
std::string ScopeToken(uint32_t imm)
{
    const std::string_view name = ZasmScopeName(static_cast<int16_t>(imm & 0xFFFF));
    return name.empty() ? Signed16(imm) : std::string(name);
}

// Zero is left out because the encoder starts from a zero immediate. Any other value is written,
// so that bits an instruction does not otherwise show survive the round trip.
std::string RawImm(uint32_t imm)
{
    return imm == 0 ? std::string() : "imm=" + ZasmHex(imm, 4);
}

// Tells whether the assembler would read a name as an integer. Literal then puts it in quotes.
bool LooksLikeNumber(std::string_view name)
{
    uint64_t bits = 0;
    return ZasmParseInteger(name, INT64_MIN, UINT64_MAX, bits);
}

// ".code" or ".func" with the entry's name, counts and flags.
std::string EntryLine(std::string_view directive, const ZasmEntry& entry)
{
    // Only counts that are not zero and flags that are set are written, in the words that
    // EntryHeader reads.
    std::string text = std::string(directive) + " " + ZasmNameToken(entry.name);
    if (entry.arguments != 0)
        text += " args=" + std::to_string(entry.arguments);
    if (entry.locals != 0)
        text += " locals=" + std::to_string(entry.locals);
    if ((entry.flags & ZasmEntryFlag::ArgumentsObject) != 0)
        text += " argobj";
    if ((entry.flags & ZasmEntryFlag::KeepLocals) != 0)
        text += " keeplocals";
    if ((entry.flags & ZasmEntryFlag::NoLocals) != 0)
        text += " nolocals";
    return text + "\n";
}

// Run calls Walk first, which splits the bytes into items and names the branch targets, then
// formats and checks item after item. The object keeps only views of the bytes and entries and
// pointers to the references, so the caller's data must outlive it.
class Disassembler {
public:
    Disassembler(std::span<const uint8_t> bytes, ZasmForm form, std::span<const ZasmRef> refs,
                 std::span<const ZasmEntry> entries)
        : bytes_(bytes), form_(form), entries_(entries)
    {
        // When two references share an offset, emplace keeps the first.
        for (const ZasmRef& ref : refs)
            refs_.emplace(ref.offset, &ref);
    }

    std::string Run();

private:
    uint32_t Word(uint32_t at) const { return ZasmReadWord(bytes_, at); }
    // Decoding works on the newer word layout in both forms. Code that needs the bytes as they are
    // stored uses Word instead.
    uint32_t Newer(uint32_t at) const { return form_ == ZasmForm::Older ? ZasmOlderAsNewerWord(Word(at)) : Word(at); }
    // Null when the offset has no reference, and also when it has one of another kind.
    const ZasmRef* RefAt(uint32_t at, ZasmRef::Kind kind) const
    {
        const auto it = refs_.find(at);
        return it != refs_.end() && it->second->kind == kind ? it->second : nullptr;
    }
    void Walk();
    // The last parameter receives the reference whose name went into the text. Verify needs it to
    // know which operand bits the text cannot show.
    std::string Format(const Item& item, const ZasmRef*& used) const;
    std::string Operands(const Item& item, const ZasmRef*& used) const;
    std::string VariableRef(uint32_t at, uint32_t operand, uint32_t imm, const ZasmRef*& used) const;
    std::string Literal(uint32_t at, uint8_t type, uint64_t operand, bool function, bool string,
                        const ZasmRef*& used) const;
    std::string Mode(uint8_t opcode, uint32_t imm) const;
    bool Verify(const Item& item, const std::string& text, const ZasmRef* used) const;
    std::string Raw(const Item& item) const;

    std::span<const uint8_t> bytes_;
    ZasmForm form_;
    std::span<const ZasmEntry> entries_;
    std::map<uint32_t, const ZasmRef*> refs_;
    std::vector<Item> items_;
    std::map<uint32_t, std::string> labels_; // offset to name
};

// Collects the targets while splitting and names them afterwards, because a branch can point
// forward to an item not yet seen.
void Disassembler::Walk()
{
    const auto size = static_cast<uint32_t>(bytes_.size());
    std::vector<uint32_t> targets;
    for (uint32_t at = 0; at < size;) {
        // Fewer than four bytes cannot hold an instruction word, so they become one final item
        // written as .byte.
        if (size - at < 4) {
            items_.push_back({at, size - at, true});
            break;
        }
        const uint32_t word = Newer(at);
        // Bit 30 of the word says that an operand follows, and the first type gives its size.
        const uint32_t operand = (word & 0x40000000) != 0 ? ZasmOperandSize((word >> 16) & 15) : 0;
        // An operand cut short by the end of the code is left out, so nothing is read past the
        // end. With 6 bytes left and an operand of 8, the item covers only the word and the next
        // one takes the 2 trailing bytes.
        const uint32_t length = size - at - 4 >= operand ? 4 + operand : 4;
        items_.push_back({at, length, false});
        const ZasmOpcode* op = ZasmFindOpcode(static_cast<uint8_t>(word >> 24));
        // This bit pattern on PopEnv marks a break and carries no target, so it must not create a
        // label.
        const bool breakOut = (word >> 24) == ZasmOp::PopEnv && (word & 0x00FF0000) == 0x00F00000;
        if (op != nullptr && op->form == ZasmOpForm::Branch && !breakOut)
            targets.push_back(static_cast<uint32_t>(static_cast<int64_t>(at) + 4 * int64_t{BranchOffset(word)}));
        at += length;
    }
    // Only the start of an instruction or the end of the code can carry a label line. A branch to
    // any other place gets no label, and Operands writes its offset as a number.
    std::map<uint32_t, bool> boundaries;
    for (const Item& item : items_)
        if (!item.bytes)
            boundaries[item.at] = true;
    // A branch to just behind the last instruction is valid, and Run writes that label after the
    // last item.
    boundaries[size] = true;
    std::map<uint32_t, bool> labelled;
    for (uint32_t target : targets)
        if (boundaries.contains(target))
            labelled[target] = true;
    // The map is sorted and holds each target once, so the numbers rise with the offset and
    // branches to the same place share a label.
    int next = 1;
    for (const auto& [at, unused] : labelled)
        labels_[at] = "L" + std::to_string(next++);
}

// Writes the immediate as mode names when these account for all its bits, and as imm= otherwise,
// so that no bit is dropped.
std::string Disassembler::Mode(uint8_t opcode, uint32_t imm) const
{
    if (imm == 0)
        return {};
    // Bit 15 counts as a flag only for an opcode that has a name for it. For another opcode an
    // immediate of 0x8100 fails the test below on that bit and is written raw.
    const uint32_t flagBit = ZasmModeName(opcode, 0x8000).empty() ? 0 : 0x8000;
    const uint32_t mode = imm & 0x0F00;
    const uint32_t flag = imm & flagBit;
    if ((imm & ~(0x0F00 | flagBit)) == 0) {
        const std::string_view modeName = ZasmModeName(opcode, static_cast<uint16_t>(mode));
        const std::string_view flagName = ZasmModeName(opcode, static_cast<uint16_t>(flag));
        // A part that is zero needs no name, but one unnamed part sends the whole immediate to the
        // raw form.
        if ((mode == 0 || !modeName.empty()) && (flag == 0 || !flagName.empty())) {
            std::string text(mode != 0 ? modeName : std::string_view());
            if (flag != 0)
                text += (text.empty() ? "" : " ") + std::string(flagName);
            return text;
        }
    }
    return RawImm(imm);
}

// Builds "scope.name", then "[]" and the flag words, in the order in which ParseVariableRef reads
// them.
std::string Disassembler::VariableRef(uint32_t at, uint32_t operand, uint32_t imm, const ZasmRef*& used) const
{
    used = RefAt(at, ZasmRef::Kind::Variable);
    // With a reference present these bits hold a link of the reference chain. They are cleared so
    // that they are not taken for flags, and the mask differs between the two forms.
    if (used != nullptr)
        operand &= ~(form_ == ZasmForm::Older ? ZasmRefBits::LinkOlder : ZasmRefBits::LinkNewer);
    std::string text;
    // The scope is in the immediate only when ScopeInWord is set. Otherwise it comes from the
    // stack, and an immediate other than zero is kept as stack(N): 0xFFFF gives stack(-1).
    if ((operand & ZasmRefBits::ScopeInWord) != 0)
        text = ScopeToken(imm);
    else
        text = (imm & 0xFFFF) == 0 ? "stack" : "stack(" + Signed16(imm) + ")";
    text += ".";
    // Without a reference there is no name to show, so the slot number from the operand is written
    // after "#".
    text += used != nullptr ? used->name : "#" + std::to_string(operand & ZasmRefBits::SlotId);
    // The bit has the inverse sense: "[]" is written when it is clear.
    if ((operand & ZasmRefBits::NoIndex) == 0)
        text += "[]";
    if ((operand & ZasmRefBits::ForWriting) != 0)
        text += " write";
    if ((operand & ZasmRefBits::InstanceScope) != 0)
        text += " inst";
    return text;
}

// Writes an operand by its type. The two bool parameters say whether the instruction may name a
// function or a string here, and must agree with what the encoder passes to ParseLiteral for the
// same instruction.
std::string Disassembler::Literal(uint32_t at, uint8_t type, uint64_t operand, bool function, bool string,
                                  const ZasmRef*& used) const
{
    switch (type) {
    case ZasmType::Double: {
        double value = 0;
        std::memcpy(&value, &operand, sizeof value);
        const std::string text = ZasmFormatDouble(value);
        // When the formatter returns no text, the raw bits are written after "#", a form that
        // ParseLiteral turns back into the same bits.
        return text.empty() ? "#" + ZasmHex(operand, 16) : text;
    }
    case ZasmType::Float: {
        float value = 0;
        const auto word = static_cast<uint32_t>(operand);
        std::memcpy(&value, &word, sizeof value);
        const std::string text = ZasmFormatFloat(value);
        return text.empty() ? "#" + ZasmHex(word, 8) : text;
    }
    case ZasmType::Int:
        if (function && (used = RefAt(at, ZasmRef::Kind::Function)) != nullptr) {
            const std::string& name = used->name;
            // The assembler tries an integer before a name and refuses an unquoted "#", so a
            // function called 12 must be written in quotes to stay a name.
            return LooksLikeNumber(name) || name.starts_with("#") ? ZasmQuote(name) : ZasmNameToken(name);
        }
        return std::to_string(static_cast<int32_t>(operand));
    case ZasmType::Long:
        return std::to_string(static_cast<int64_t>(operand));
    case ZasmType::Bool:
        // Only 0 and 1 have words. A bool operand of 2 is written as "2" to keep its bits.
        if (operand <= 1)
            return operand == 1 ? "true" : "false";
        return std::to_string(static_cast<int32_t>(operand));
    case ZasmType::String:
        if (string && (used = RefAt(at, ZasmRef::Kind::String)) != nullptr)
            return ZasmQuote(used->name);
        return "#" + std::to_string(static_cast<uint32_t>(operand));
    case ZasmType::Variable:
        return "#" + std::to_string(static_cast<uint32_t>(operand));
    default:
        return std::to_string(static_cast<uint32_t>(operand));
    }
}

// The counterpart of Encoder::ParseOperands. Both choose by the same opcodes, types and operand
// sizes, so a change to one needs the matching change in the other, or lines will fail Verify and
// come out as .word. The opcode must be a known one, which Format checks before the call.
std::string Disassembler::Operands(const Item& item, const ZasmRef*& used) const
{
    const uint32_t word = Newer(item.at);
    const auto opcode = static_cast<uint8_t>(word >> 24);
    const ZasmOpcode& op = *ZasmFindOpcode(opcode);
    const auto first = static_cast<uint8_t>((word >> 16) & 15);
    const uint32_t imm = word & 0xFFFF;
    const uint32_t operandSize = item.size - 4;
    uint64_t operand = 0;
    // Joins the operand bytes low byte first. An item without an operand leaves the value 0.
    for (uint32_t i = 0; i < operandSize; ++i)
        operand |= static_cast<uint64_t>(bytes_[item.at + 4 + i]) << (8 * i);
    const bool extra = first == ZasmType::Extra;
    // Adds a space only between two parts that both have text.
    auto join = [](std::string a, const std::string& b) { return b.empty() ? a : a + (a.empty() ? "" : " ") + b; };

    switch (op.form) {
    case ZasmOpForm::Branch: {
        if (opcode == ZasmOp::PopEnv && (word & 0x00FF0000) == 0x00F00000)
            return "break";
        const int64_t target = static_cast<int64_t>(item.at) + 4 * int64_t{BranchOffset(word)};
        // A target before the start of the code is tested while still signed, since the cast would
        // turn it into a large offset. Without a label the word offset is written.
        const auto label = target >= 0 ? labels_.find(static_cast<uint32_t>(target)) : labels_.end();
        std::string text = label != labels_.end() ? label->second : std::to_string(BranchOffset(word));
        // Bit 23 lies just above the offset and is not part of it.
        if (opcode == ZasmOp::PushEnv && (word & 0x00800000) != 0)
            text += " struct";
        return text;
    }
    case ZasmOpForm::Break: {
        const std::string_view name = ZasmBreakName(static_cast<uint16_t>(imm));
        const std::string sub = name.empty() ? std::to_string(imm) : std::string(name);
        return operandSize > 0 ? Literal(item.at, first, operand, false, false, used) + ", " + sub : sub;
    }
    case ZasmOpForm::TwoTypes:
        if (opcode == ZasmOp::Pop || opcode == ZasmOp::PopV) {
            // The two bytes of the immediate are signed counts of 4-byte units, the low one first:
            // 0x0004 is written as "16, 0".
            if (extra)
                return std::to_string(4 * static_cast<int8_t>(imm & 0xFF)) + ", " +
                       std::to_string(4 * static_cast<int8_t>(imm >> 8));
            if (operandSize == 4)
                return VariableRef(item.at, static_cast<uint32_t>(operand), imm, used);
            if (operandSize == 8)
                return join(Literal(item.at, first, operand, false, false, used), RawImm(imm));
            return opcode == ZasmOp::PopV ? ScopeToken(imm) : RawImm(imm);
        }
        return Mode(opcode, imm);
    case ZasmOpForm::OneType:
        break;
    }
    // These four opcodes share one operand layout.
    if (opcode >= 0xC0 && opcode <= 0xC3) {
        if (operandSize == 0)
            return extra ? Signed16(imm) : RawImm(imm);
        if (first == ZasmType::Variable)
            return VariableRef(item.at, static_cast<uint32_t>(operand), imm, used);
        return join(Literal(item.at, first, operand, first == ZasmType::Int, true, used), RawImm(imm));
    }
    switch (opcode) {
    case ZasmOp::PushV:
        if (extra)
            return Signed16(imm);
        return first == ZasmType::Variable ? ScopeToken(imm) : RawImm(imm);
    case ZasmOp::PushI:
        return Signed16(imm);
    case ZasmOp::Dup:
        // Bit 15 selects the swap form, with one count in the low 11 bits and the other in the 4
        // bits above: 0x9003 is "swap 3, 2".
        if ((imm & 0x8000) != 0)
            return "swap " + std::to_string(imm & 0x7FF) + ", " + std::to_string((imm >> 11) & 15);
        // The count is stored less one, so an immediate of 0 means one slot.
        return std::to_string((imm & 0x7FFF) + 1);
    case ZasmOp::CallV:
        return std::to_string(imm);
    case ZasmOp::Call:
        if (operandSize > 0)
            return Literal(item.at, first, operand, first == ZasmType::Int, false, used) + ", " + std::to_string(imm);
        return std::to_string(imm);
    default:
        return RawImm(imm);
    }
}

// Returns no text for an unknown opcode, which Run takes as a request for the raw form.
std::string Disassembler::Format(const Item& item, const ZasmRef*& used) const
{
    const uint32_t word = Newer(item.at);
    const ZasmOpcode* op = ZasmFindOpcode(static_cast<uint8_t>(word >> 24));
    if (op == nullptr)
        return {};
    const auto first = static_cast<uint8_t>((word >> 16) & 15);
    const auto second = static_cast<uint8_t>((word >> 20) & 15);
    std::string head(op->mnemonic);
    if (op->form != ZasmOpForm::Branch) {
        head += "." + std::string(ZasmTypeSuffix(first));
        // For instructions that need only one type, a second type of zero is left out, because the
        // encoder fills in zero when it is missing.
        if (op->form == ZasmOpForm::TwoTypes || second != 0)
            head += "." + std::string(ZasmTypeSuffix(second));
    }
    const std::string operands = Operands(item, used);
    return operands.empty() ? head : head + " " + operands;
}

// Encodes the text again and accepts it only if the same bytes come out. Two things the text
// cannot carry are settled first: the distance to a label, and the operand bits that belong to a
// reference.
bool Disassembler::Verify(const Item& item, const std::string& text, const ZasmRef* used) const
{
    std::vector<ZasmToken> tokens;
    std::string error;
    ZasmEncoded encoded;
    if (!ZasmTokenize(text, tokens, error) || tokens.empty() || !ZasmEncodeInstruction(tokens, form_, encoded, error))
        return false;
    if (encoded.bytes.size() != item.size)
        return false;
    // The encoder leaves the offset of a labelled branch zero. It is filled in from labels_ as
    // CloseBlock does in the assembler, but at position 0, because these bytes hold a single
    // instruction.
    if (!encoded.targetLabel.empty()) {
        uint32_t target = 0;
        bool found = false;
        for (const auto& [at, name] : labels_)
            if (name == encoded.targetLabel) {
                target = at;
                found = true;
            }
        if (!found ||
            !ZasmSetBranchOffset(encoded.bytes, 0, (static_cast<int64_t>(target) - static_cast<int64_t>(item.at)) / 4))
            return false;
    }
    // A reference on one side only means that the text would lose a name or invent one.
    if ((used != nullptr) != encoded.ref.has_value())
        return false;
    // A copy, since the reference bits are masked out below and bytes_ must stay as it is for Raw.
    std::vector<uint8_t> original(bytes_.begin() + item.at, bytes_.begin() + item.at + item.size);
    if (used != nullptr) {
        if (encoded.ref->kind != used->kind || encoded.ref->name != used->name)
            return false;
        // The assembler leaves the chain-link or id bits of a reference operand zero.
        uint32_t keep = 0;
        // For a variable only the link bits are ignored and the flag bits are still compared. For
        // a function or a string the whole operand word is.
        if (used->kind == ZasmRef::Kind::Variable)
            keep = ~(form_ == ZasmForm::Older ? ZasmRefBits::LinkOlder : ZasmRefBits::LinkNewer);
        ZasmWriteWord(original, 4, ZasmReadWord(original, 4) & keep);
    }
    return original == encoded.bytes;
}

// Uses Word rather than Newer, because .word must give back the stored bytes in either form. An
// instruction with an 8-byte operand becomes three words on one line.
std::string Disassembler::Raw(const Item& item) const
{
    std::string text = item.bytes ? ".byte " : ".word ";
    const uint32_t step = item.bytes ? 1 : 4;
    for (uint32_t i = 0; i < item.size; i += step) {
        if (i > 0)
            text += ", ";
        text += item.bytes ? ZasmHex(bytes_[item.at + i], 2) : ZasmHex(Word(item.at + i), 8);
    }
    return text;
}

std::string Disassembler::Run()
{
    Walk();
    std::string out;
    const auto size = static_cast<uint32_t>(bytes_.size());
    size_t entry = 0;
    // Writes the .func lines and the label due at an offset. It is called with rising offsets and
    // the entry index only moves forward, so the entries must be sorted by start.
    auto marks = [&](uint32_t at) {
        while (entry < entries_.size() && entries_[entry].start <= at) {
            const ZasmEntry& e = entries_[entry++];
            // An entry that starts inside an item has no line of its own to stand before. With an
            // item covering bytes 4 to 11 and a start of 8, it is written as a text comment when
            // offset 12 is reached.
            if (e.start == at) {
                out += EntryLine(".func", e);
            } else
                out += "; .func " + ZasmNameToken(e.name) + " starts inside an instruction, at byte " +
                       std::to_string(e.start) + "\n";
        }
        if (const auto label = labels_.find(at); label != labels_.end())
            out += label->second + ":\n";
    };
    for (const Item& item : items_) {
        marks(item.at);
        std::string text;
        if (!item.bytes) {
            const ZasmRef* used = nullptr;
            text = Format(item, used);
            // Text that does not reproduce the bytes is dropped here, and the item is written raw
            // below.
            if (!text.empty() && !Verify(item, text, used))
                text.clear();
        }
        out += "    " + (text.empty() ? Raw(item) : text) + "\n";
    }
    // Labels and functions at the very end follow the last item, so the loop has not written them.
    marks(size);
    while (entry < entries_.size())
        out += "; .func " + ZasmNameToken(entries_[entry++].name) + " starts past the end of the code\n";
    return out;
}

} // namespace

std::string ZasmDisassembleInstructions(std::span<const uint8_t> bytes, ZasmForm form, std::span<const ZasmRef> refs,
                                        std::span<const ZasmEntry> entries)
{
    return Disassembler(bytes, form, refs, entries).Run();
}

std::string ZasmDisassemble(const ZasmCode& block, ZasmForm form)
{
    // A block without entries has no name for a .code line, so only its instructions are written.
    if (block.entries.empty())
        return ZasmDisassembleInstructions(block.bytes, form, block.refs);
    // Entry 0 is the block itself and becomes the .code line. The others are nested functions,
    // written as .func where they start.
    const std::span<const ZasmEntry> nested(block.entries.begin() + 1, block.entries.end());
    return EntryLine(".code", block.entries[0]) + ZasmDisassembleInstructions(block.bytes, form, block.refs, nested);
}

std::string ZasmDisassemble(const ZasmUnit& unit)
{
    std::string text;
    for (const ZasmCode& block : unit.blocks)
        text += ZasmDisassemble(block, unit.form);
    return text;
}
