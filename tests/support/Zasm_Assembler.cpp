// Text to code blocks: directives, labels and the line-by-line driver around ZasmEncodeInstruction.

#include "support/Zasm.h"
#include "support/Zasm_Encode.h"
#include "support/Zasm_Opcodes.h"

#include <cctype>
#include <fstream>
#include <map>

namespace {
// A branch to a label, kept until its block closes because the label may be defined further down.
// The offset is that of the branch word in the block's bytes, and the line is where the branch was
// written, so that an error found later still points there.
struct PendingBranch {
    uint32_t at;
    std::string label;
    int line;
};

// One pass over one text. Labels and pending branches belong to the open block and are emptied by
// CloseBlock, while entry names are checked across the whole unit. The options, unit and error
// list are held by reference and must outlive the object. Run is meant for a single call, since
// nothing resets the line number or the entry names.
class Assembler {
public:
    Assembler(std::string_view text, const ZasmOptions& options, ZasmUnit& unit, std::vector<ZasmError>& errors)
        : text_(text), options_(options), unit_(unit), errors_(errors)
    {
    }
    // A text already shared is the blocks' source as it is.
    Assembler(std::shared_ptr<const std::string> text, const ZasmOptions& options, ZasmUnit& unit,
              std::vector<ZasmError>& errors)
        : text_(*text), source_(std::move(text)), options_(options), unit_(unit), errors_(errors)
    {
    }

    void Run();

private:
    void Error(std::string message) { errors_.push_back({options_.file, line_, std::move(message)}); }
    // The whole text, copied once for all the blocks that come from it.
    const std::shared_ptr<const std::string>& Source()
    {
        // Made on first demand, so a text that opens no block, or is assembled without debugInfo,
        // is not copied.
        if (!source_)
            source_ = std::make_shared<const std::string>(text_);
        return source_;
    }
    std::shared_ptr<const std::string> KeptSource() { return options_.debugInfo ? Source() : nullptr; }
    bool EnsureBlock();
    void CloseBlock();
    void Line(std::string_view line, uint32_t position);
    void Directive(const std::vector<ZasmToken>& tokens);
    bool EntryHeader(const std::vector<ZasmToken>& tokens, ZasmEntry& entry);
    void Data(const std::vector<ZasmToken>& tokens, uint32_t size);
    void Instruction(std::vector<ZasmToken>& tokens, uint32_t position);

    std::string_view text_;
    std::shared_ptr<const std::string> source_;
    const ZasmOptions& options_;
    ZasmUnit& unit_;
    std::vector<ZasmError>& errors_;
    // Counted from 1 once Run has started. Error reports this value, which is why CloseBlock
    // changes it for a while.
    int line_ = 0;

    // Null while no block is open. It points into unit_.blocks, so it is set anew after every
    // emplace_back there and is never used across one.
    ZasmCode* block_ = nullptr;
    // Label name to byte offset within the open block.
    std::map<std::string, uint32_t> labels_;
    std::vector<PendingBranch> branches_;
    std::map<std::string, int> entryLines_; // entry names of the whole unit and where they were defined
    // Kept from line to line, so that a line of text costs no allocation of its own.
    std::vector<ZasmToken> tokens_;
    ZasmEncoded encoded_;
};

// A label is an unquoted identifier with a colon at its end: "top:" is one, while "1top:" and a
// lone ":" are not.
bool IsLabel(const ZasmToken& token)
{
    const std::string& t = token.text;
    if (token.quoted || t.size() < 2 || t.back() != ':')
        return false;
    if (!(std::isalpha(static_cast<unsigned char>(t[0])) || t[0] == '_'))
        return false;
    // The bound stops before the last character, which is the colon.
    for (size_t i = 0; i + 1 < t.size(); ++i)
        if (!(std::isalnum(static_cast<unsigned char>(t[i])) || t[i] == '_'))
            return false;
    return true;
}

// An error does not stop the loop, so one run gathers the errors of all lines.
void Assembler::Run()
{
    unit_.form = options_.form;
    unit_.blocks.clear();
    uint32_t position = 0; // code points before the current line
    size_t start = 0;
    // The <= lets an empty text, or the rest after a final newline, pass as one empty line. The
    // loop still ends, because start becomes size + 1 after the last line.
    while (start <= text_.size()) {
        size_t end = text_.find('\n', start);
        if (end == std::string_view::npos)
            end = text_.size();
        ++line_;
        const std::string_view line = text_.substr(start, end - start);
        Line(line, position);
        // The extra 1 is the newline itself: after a first line "ab" the second line begins at
        // position 3.
        position += ZasmCodePoints(line) + 1;
        start = end + 1;
    }
    // No further .code line follows the last block, so its branches are still unresolved here.
    CloseBlock();
}

// Opens a block under the default name when code, a label or .func comes before any .code line.
// Callers must stop when it returns false, since block_ is still null then.
bool Assembler::EnsureBlock()
{
    if (block_ != nullptr)
        return true;
    if (options_.defaultName.empty()) {
        Error("code before the first .code line (start a block with .code NAME)");
        return false;
    }
    ZasmCode& block = unit_.blocks.emplace_back();
    block.entries.push_back({options_.defaultName, 0, 0, 0, 0});
    block.source = KeptSource();
    block_ = &block;
    // The default name counts as defined, so a later .code or .func with the same name is reported
    // as a duplicate.
    entryLines_.emplace(options_.defaultName, line_);
    return true;
}

// Resolves the branches once all labels of the block are known, which lets forward and backward
// branches take the same path. Without an open block it does nothing.
void Assembler::CloseBlock()
{
    if (block_ == nullptr)
        return;
    // Error reads line_, so it is set to the line of each branch in turn and put back afterwards.
    const int line = line_;
    for (const PendingBranch& branch : branches_) {
        line_ = branch.line;
        // The byte distance from the branch word itself, divided by 4, is the offset in words: a
        // branch at 8 to a label at 20 gets 3, and one to a label at 0 gets -2. The 64-bit cast
        // keeps a backward distance negative.
        const auto target = labels_.find(branch.label);
        if (target == labels_.end())
            Error("unknown label '" + branch.label + "'");
        else if (!ZasmSetBranchOffset(block_->bytes, branch.at, (static_cast<int64_t>(target->second) - branch.at) / 4))
            Error("label '" + branch.label + "' is too far for a branch");
    }
    line_ = line;
    // Clearing both makes labels local to a block, so the next block can use the same names again.
    branches_.clear();
    labels_.clear();
    // A finished block keeps no spare room: a tool holds thousands of them.
    block_->bytes.shrink_to_fit();
    block_->refs.shrink_to_fit();
    block_->lines.shrink_to_fit();
    block_ = nullptr;
}

// Takes an optional label, then a directive or an instruction. A line that cannot be split into
// tokens is reported and skipped whole.
void Assembler::Line(std::string_view line, uint32_t position)
{
    std::vector<ZasmToken>& tokens = tokens_;
    std::string error;
    if (!ZasmTokenize(line, tokens, error)) {
        Error(error);
        return;
    }
    if (tokens.empty())
        return;
    if (IsLabel(tokens[0])) {
        const std::string name = tokens[0].text.substr(0, tokens[0].text.size() - 1);
        // With the label gone, the rest of the line is handled as if it stood alone, so "top:
        // .word 1" works.
        tokens.erase(tokens.begin());
        // The current size is the offset of the next byte to be added, which is what the label
        // names. On a duplicate, emplace keeps the first definition.
        if (EnsureBlock() && !labels_.emplace(name, static_cast<uint32_t>(block_->bytes.size())).second)
            Error("label '" + name + "' is already defined in this block");
    }
    if (tokens.empty())
        return;
    if (!tokens[0].quoted && tokens[0].text.starts_with(".")) {
        Directive(tokens);
        return;
    }
    // The position recorded for an instruction is that of the first character on its line that is
    // not blank. After a label on the same line, that is the label's position.
    const size_t first = line.find_first_not_of(" \t");
    Instruction(tokens, position + ZasmCodePoints(line.substr(0, first)));
}

// Reads the name and options shared by .code and .func. The name is registered as the last step,
// so a header rejected for its options leaves the name free.
bool Assembler::EntryHeader(const std::vector<ZasmToken>& tokens, ZasmEntry& entry)
{
    const std::string& directive = tokens[0].text;
    if (tokens.size() < 2 || tokens[1].text.empty()) {
        Error(directive + " needs a name");
        return false;
    }
    entry.name = tokens[1].text;
    for (size_t i = 2; i < tokens.size(); ++i) {
        const ZasmToken& t = tokens[i];
        uint64_t value = 0;
        if (!t.quoted && t.text.starts_with("args=")) {
            if (!ZasmParseInteger(std::string_view(t.text).substr(5), 0, 8191, value)) {
                Error("args= takes 0 to 8191, not '" + t.text.substr(5) + "'");
                return false;
            }
            entry.arguments = static_cast<uint16_t>(value);
        } else if (!t.quoted && t.text.starts_with("locals=")) {
            if (!ZasmParseInteger(std::string_view(t.text).substr(7), 0, 65535, value)) {
                Error("locals= takes 0 to 65535, not '" + t.text.substr(7) + "'");
                return false;
            }
            entry.locals = static_cast<uint16_t>(value);
        } else if (!t.quoted && t.text == "argobj")
            entry.flags |= ZasmEntryFlag::ArgumentsObject;
        else if (!t.quoted && t.text == "keeplocals")
            entry.flags |= ZasmEntryFlag::KeepLocals;
        else if (!t.quoted && t.text == "nolocals")
            entry.flags |= ZasmEntryFlag::NoLocals;
        else {
            Error("unexpected '" + t.text + "' in " + directive + " (args=N, locals=N, argobj, keeplocals, nolocals)");
            return false;
        }
    }
    // Only values other than zero are refused, so args=0 passes in the older form.
    if (options_.form == ZasmForm::Older && (entry.arguments != 0 || entry.locals != 0 || entry.flags != 0)) {
        Error("the older bytecode form has no argument or local counts");
        return false;
    }
    // On a duplicate, emplace changes nothing and the iterator gives the line of the first
    // definition for the message.
    const auto [it, added] = entryLines_.emplace(entry.name, line_);
    if (!added) {
        Error("code entry '" + entry.name + "' is already defined on line " + std::to_string(it->second));
        return false;
    }
    return true;
}

void Assembler::Directive(const std::vector<ZasmToken>& tokens)
{
    const std::string& name = tokens[0].text;
    if (name == ".code") {
        ZasmEntry entry;
        if (!EntryHeader(tokens, entry))
            return;
        // The old block is closed only after the new header is accepted, and before emplace_back,
        // because resolving its branches needs block_ to be still valid.
        CloseBlock();
        ZasmCode& block = unit_.blocks.emplace_back();
        block.entries.push_back(std::move(entry));
        block.source = KeptSource();
        block_ = &block;
    } else if (name == ".func") {
        if (options_.form == ZasmForm::Older) {
            Error("the older bytecode form has no nested functions");
            return;
        }
        ZasmEntry entry;
        // EnsureBlock comes first so that a default name is registered before the function's own
        // name is checked against it.
        if (!EnsureBlock() || !EntryHeader(tokens, entry))
            return;
        // The function begins at the next byte to be added. Entries of a block therefore stand in
        // rising order of start, after the block's own entry at 0.
        entry.start = static_cast<uint32_t>(block_->bytes.size());
        block_->entries.push_back(std::move(entry));
    } else if (name == ".word")
        Data(tokens, 4);
    else if (name == ".byte")
        Data(tokens, 1);
    else
        Error("unknown directive '" + name + "' (.code, .func, .word, .byte)");
}

void Assembler::Data(const std::vector<ZasmToken>& tokens, uint32_t size)
{
    if (tokens.size() < 2) {
        Error(tokens[0].text + " needs at least one value");
        return;
    }
    // The values are gathered here first, so a line with one bad value adds no bytes and opens no
    // block.
    std::vector<uint8_t> bytes;
    for (size_t i = 1; i < tokens.size(); ++i) {
        uint64_t bits = 0;
        // The range joins the signed and the unsigned one: .byte takes -128 to 255, and both -1
        // and 255 store 0xFF.
        const int64_t low = size == 4 ? INT32_MIN : INT8_MIN;
        const uint64_t high = size == 4 ? UINT32_MAX : UINT8_MAX;
        if (tokens[i].quoted || !ZasmParseInteger(tokens[i].text, low, high, bits)) {
            Error("'" + tokens[i].text + "' is not a " + std::to_string(size * 8) + "-bit value");
            return;
        }
        // Low byte first: .word 258 gives the bytes 2, 1, 0, 0.
        for (uint32_t b = 0; b < size; ++b)
            bytes.push_back(static_cast<uint8_t>(bits >> (8 * b)));
    }
    if (!EnsureBlock())
        return;
    block_->bytes.insert(block_->bytes.end(), bytes.begin(), bytes.end());
}

// Replaces named constants in the tokens, encodes them, then appends the bytes. The block is
// touched only after encoding succeeds, so a bad instruction leaves no trace in it.
void Assembler::Instruction(std::vector<ZasmToken>& tokens, uint32_t position)
{
    // The lookup is optional. Token 0 is the mnemonic and is left alone, and quoted tokens are
    // skipped so that string text is never replaced.
    if (options_.constant)
        for (size_t i = 1; i < tokens.size(); ++i) {
            if (tokens[i].quoted)
                continue;
            // For push instructions the whole operand can be a constant, so it is looked up before
            // it is split at a dot.
            if (tokens[0].text.starts_with("push")) {
                if (const std::optional<int64_t> value = options_.constant(tokens[i].text)) {
                    tokens[i].text = std::to_string(*value);
                    continue;
                }
            }
            // A named scope of a variable reference that is no scope keyword: an object's name.
            const size_t dot = tokens[i].text.find('.');
            if (dot == std::string::npos || dot == 0)
                continue;
            const std::string scope = tokens[i].text.substr(0, dot);
            // Scope keywords, the stack forms and numbers keep their meaning and are not looked
            // up. Otherwise only the part before the dot changes: if obj stands for 5, obj.x
            // becomes 5.x.
            if (ZasmScopeFromName(scope) || scope.starts_with("stack") ||
                !std::isalpha(static_cast<unsigned char>(scope[0])))
                continue;
            if (const std::optional<int64_t> value = options_.constant(scope))
                tokens[i].text = std::to_string(*value) + tokens[i].text.substr(dot);
        }
    ZasmEncoded& encoded = encoded_;
    std::string error;
    if (!ZasmEncodeInstruction(tokens, options_.form, encoded, error)) {
        Error(error);
        return;
    }
    if (!EnsureBlock())
        return;
    // Taken before the bytes are appended, so the reference, the pending branch and the line entry
    // all name the start of this instruction.
    const auto at = static_cast<uint32_t>(block_->bytes.size());
    if (encoded.ref) {
        // The encoder sees one instruction alone and leaves the offset 0, so the place in the
        // block is filled in here.
        encoded.ref->offset = at;
        block_->refs.push_back(std::move(*encoded.ref));
    }
    if (!encoded.targetLabel.empty())
        branches_.push_back({at, encoded.targetLabel, line_});
    if (options_.debugInfo)
        block_->lines.push_back({at, position});
    block_->bytes.insert(block_->bytes.end(), encoded.bytes.begin(), encoded.bytes.end());
}
} // namespace

bool ZasmAssemble(std::string_view text, const ZasmOptions& options, ZasmUnit& unit, std::vector<ZasmError>& errors)
{
    // The caller's list may already hold errors, so success means that none were added rather than
    // that the list is empty. After a failure the unit can still hold the blocks built so far.
    const size_t before = errors.size();
    Assembler(text, options, unit, errors).Run();
    return errors.size() == before;
}

bool ZasmAssemble(std::shared_ptr<const std::string> text, const ZasmOptions& options, ZasmUnit& unit,
                  std::vector<ZasmError>& errors)
{
    const size_t before = errors.size();
    Assembler(std::move(text), options, unit, errors).Run();
    return errors.size() == before;
}

// Returns null when the file cannot be opened, measured or read in full. An empty file gives an
// empty string, not null.
std::shared_ptr<const std::string> ZasmReadFile(const std::string& path)
{
    // Opening at the end makes tellg give the size. Binary mode keeps that size equal to the bytes
    // read where text mode would translate line ends.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return nullptr;
    const std::streamoff size = in.tellg();
    if (size < 0 || !in.seekg(0))
        return nullptr;
    auto text = std::make_shared<std::string>(size_t(size), '\0');
    if (!in.read(text->data(), size))
        return nullptr;
    return text;
}
