#include "Files/Runner/Runner_Code.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_GameGlobals.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM_Access.h"
#include "Files/Code/VM_Format.h"
#include "Files/Code/VM_Services.h"
#include "Files/Code/VM_Verify.h"
#include "Files/Runner/Runner_CodeLinks.h"
#include "Files/Runner/Runner_Code_Instructions.h"
#include "Files/GameFile/GameFile_Form.h"
#include "Files/GameFile/GameFile_General.h"
#include "Files/Runner/Runner_Directories.h"
#include "Files/Code/Variable_Global.h"
#include "Platform/ByteReader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

CodeChunkTables g_CodeChunks = {};

namespace {
// Variable ids take bits 0-26 of the operand; the bits above the link are the reference's flags.
constexpr uint32_t kVariableIdMask = 0x07FFFFFFu;
constexpr uint32_t kVariableHeaderBytes = 12;
constexpr uint32_t kVariableEntryBytes = 20;
constexpr uint32_t kOldEntryBytes = 12;

constexpr uint32_t Tag(const char (&text)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}

uint32_t ReadWord(const uint8_t* at)
{
    uint32_t word;
    std::memcpy(&word, at, 4);
    return word;
}

// The bytecode of one code entry, as file offsets checked against the code chunk.
struct CodeBlock {
    uint32_t index;
    uint64_t start;
    uint32_t length;
    uint32_t parentOffset;
};

// The code chunk as the loads read it.
struct CodeChunkState {
    const uint8_t* file = nullptr; // the game file it lies in
    const uint8_t* body = nullptr; // the code chunk the header pass read
    bool fromHeaderPass = false;   // read by the header pass and not yet by the dispatcher
    std::vector<CodeBlock> blocks;
    bool converted = false;
};

CodeChunkState s_code;

// The texts of the string table, as the push-string instruction reads them (g_ppStrings).
std::unique_ptr<const char*[]> s_strings;

bool ReadStringTable(const FormChunk& chunk)
{
    ByteReader r(chunk.body, chunk.length);
    const uint32_t count = r.Count(4);
    const uint8_t* offsets = r.Bytes(size_t{count} * 4);
    if (!r.Ok()) {
        Form_LoadError("the string count does not fit the chunk of %u bytes", chunk.length);
        return false;
    }
    const ByteReader file = chunk.File();
    // Every entry is written below: the table is not cleared first.
    std::unique_ptr<const char*[]> texts(new const char*[count]);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = ReadWord(offsets + size_t{i} * 4);
        if (offset == 0) {
            texts[i] = nullptr;
            continue;
        }
        texts[i] = file.StoredCStringAt(size_t{offset} + 4);
        if (texts[i] == nullptr) {
            Form_LoadError("string %u at offset %u does not lie in the file", i, offset);
            return false;
        }
    }
    g_CodeChunks.strings = offsets;
    g_CodeChunks.stringCount = count;
    s_strings = std::move(texts);
    g_ppStrings = s_strings.get();
    g_StringCount = static_cast<int32_t>(count);
    return true;
}

// Entry i of the code chunk: its header and its bytecode must lie inside the chunk.
bool ReadCodeBlock(const FormChunk& chunk, const uint8_t* table, uint32_t i, bool newer, CodeBlock& block)
{
    const ByteReader file = chunk.File();
    const uint64_t bodyStart = static_cast<uint64_t>(chunk.body - file.Data());
    const uint64_t bodyEnd = bodyStart + chunk.length;
    const uint32_t entry = ReadWord(table + size_t{i} * 4);
    const uint32_t headerBytes = newer ? 20 : 8;
    if (entry < bodyStart || uint64_t{entry} + headerBytes > bodyEnd) {
        Form_LoadError("code entry %u at offset %u does not lie in the code chunk", i, entry);
        return false;
    }
    const uint8_t* at = file.Data() + entry;
    block.index = i;
    block.length = ReadWord(at + 4);
    block.parentOffset = 0;
    int64_t start = int64_t{entry} + 8;
    if (newer) {
        start = int64_t{entry} + 12 + static_cast<int32_t>(ReadWord(at + 12));
        block.parentOffset = ReadWord(at + 16);
    }
    if (start < static_cast<int64_t>(bodyStart) || static_cast<uint64_t>(start) + block.length > bodyEnd) {
        Form_LoadError("the bytecode of code entry %u (%u bytes) does not lie in the code chunk", i, block.length);
        return false;
    }
    block.start = static_cast<uint64_t>(start);
    return true;
}

// Records the code entries and the bytecode ranges that reference chains may write to.
bool ReadCodeChunk(const FormChunk& chunk, bool newer)
{
    ByteReader r(chunk.body, chunk.length);
    const uint32_t count = r.Count(4);
    const uint8_t* table = r.Bytes(size_t{count} * 4);
    if (!r.Ok() || count > INT32_MAX) {
        Form_LoadError("the code entry count does not fit the chunk of %u bytes", chunk.length);
        return false;
    }
    std::vector<CodeBlock> blocks(count);
    for (uint32_t i = 0; i < count; ++i)
        if (!ReadCodeBlock(chunk, table, i, newer, blocks[i]))
            return false;

    std::vector<CodeRange> ranges;
    ranges.reserve(blocks.size());
    for (const CodeBlock& block : blocks)
        if (block.length != 0)
            ranges.push_back({block.start, block.start + block.length, 0});
    if (!CodeLinks_SetRanges(std::move(ranges)))
        return false;

    g_CodeTables.codePresent = true;
    g_CodeTables.codeOffsets = table;
    g_CodeTables.codeCount = static_cast<int32_t>(count);
    s_code.body = chunk.body;
    s_code.blocks = std::move(blocks);
    return true;
}

// The two load errors whose texts name what the bytecode needs; they stand without a chunk tag.
void UnknownNameError(const char* kind, const char* name)
{
    Form_SetCurrentChunk(0);
    Form_LoadError("Unable to find %s %s", kind, name != nullptr ? name : "");
}

bool ReadName(const ByteReader& file, uint32_t offset, const char* field, const char** name)
{
    return Form_ReadString(file, offset, name, field);
}

bool LoadOlderVariables(const FormChunk& chunk)
{
    // Ids of older bytecode are positions in a list of their own; a load starts it afresh and
    // enters every name in the map too, so that names made while the game runs get other ids.
    Variable_FreeTables();
    Variable_InitTables(0, 0);
    std::unordered_set<int32_t> builtinSlots;
    std::vector<Chain> chains;
    for (uint32_t at = 0; chunk.length - at >= kOldEntryBytes; at += kOldEntryBytes) {
        const uint32_t nameOffset = ReadWord(chunk.body + at);
        const uint32_t count = ReadWord(chunk.body + at + 4);
        const uint32_t first = ReadWord(chunk.body + at + 8);
        const char* name = nullptr;
        if (!ReadName(chunk.File(), nameOffset, "variable name", &name))
            return false;
        if (name == nullptr && count == 0)
            continue; // names nothing and is referred to by nothing
        const int32_t known = g_OldVariableCount;
        const int32_t id = Variable_FindNameIndex(name);
        if (id < 0 || id > static_cast<int32_t>(kVariableIdMask)) {
            UnknownNameError("variable", name);
            return false;
        }
        if (id >= VARIABLE_ID_BASE)
            Variable_AddName(name, id);
        // The older chunk does not say which names are globals: any of them may be one (a built-in
        // variable's name too), so each name is a global slot once, which saved games keep.
        const bool firstUse = id >= VARIABLE_ID_BASE ? g_OldVariableCount > known : builtinSlots.insert(id).second;
        if (firstUse)
            Variable_Global_AddSlot(id);
        chains.push_back({ChainKind::Variable, name, first, count, static_cast<uint32_t>(id)});
    }
    return CodeLinks_StartVariables(chunk.File(), std::move(chains));
}

bool LoadNewerVariables(const FormChunk& chunk)
{
    ByteReader r = chunk.Body();
    const uint32_t globals = r.U32();
    uint32_t instances = r.U32();
    const uint32_t locals = r.U32();
    // Each count is a number of variables, which the chunk must have room to name.
    const uint32_t room = (chunk.length - kVariableHeaderBytes) / kVariableEntryBytes;
    if (globals > room || instances > room || locals > room) {
        Form_LoadError("the variable counts %u, %u and %u exceed the %u variables the chunk has room for", globals,
                       instances, locals, room);
        return false;
    }
    if (instances == 0)
        instances = 2;
    Variable_InitTables(static_cast<int32_t>(globals), static_cast<int32_t>((uint64_t{chunk.length} + 7) / 20));
    g_CodeChunks.globalCount = globals;
    g_CodeChunks.instanceCount = instances;
    g_CodeChunks.localsSlotCount = locals;
    g_LocalsSlotCount = static_cast<int32_t>(locals);

    std::vector<Chain> chains;
    chains.reserve(r.Remaining() / kVariableEntryBytes);
    while (r.Remaining() >= kVariableEntryBytes) {
        const uint32_t nameOffset = r.U32();
        if (nameOffset == 0)
            break;
        const int32_t kind = static_cast<int32_t>(r.U32());
        r.Skip(4); // the variable id: the ids come from the name tables
        const uint32_t count = r.U32();
        const uint32_t first = r.U32();
        const char* name = nullptr;
        if (!ReadName(chunk.File(), nameOffset, "variable name", &name))
            return false;
        const int32_t id = VARI_DeclareVariable(name, kind);
        if (id < 0 || id > static_cast<int32_t>(kVariableIdMask)) {
            UnknownNameError("variable", name);
            return false;
        }
        chains.push_back({ChainKind::Variable, name, first, count, static_cast<uint32_t>(id)});
    }
    return CodeLinks_StartVariables(chunk.File(), std::move(chains));
}
} // namespace

bool Code_Load(uint8_t* data, uint32_t size, void (*masterInit)())
{
    Code_FreeTables();
    Variable_Global_ClearSlots();
    Form_BeginLoad(data, size);
    ByteReader file(data, size);
    uint32_t lengthWord = 0;
    if (!file.ReadAt(4, lengthWord) || lengthWord != size - 8) {
        KKError("Error attempting to load wad file with unexpected size %d\n", static_cast<int32_t>(size));
        return false;
    }
    g_CodeTables.fileBase = data;
    g_CodeTables.fileSize = size;
    s_code.file = data;
    CodeLinks_SetFile(data, size);
    if (size <= 8)
        return true;

    FormChunk strings, general, code, variables;
    bool newer = false;
    file.Seek(8);
    while (file.Remaining() > 0) {
        const size_t at = file.Position();
        const uint32_t tag = file.U32();
        const uint32_t length = file.U32();
        uint8_t* body = const_cast<uint8_t*>(file.Bytes(length));
        if (body == nullptr) {
            Form_LoadError("the chunk at offset %zu runs past the end of the file", at);
            return false;
        }
        if (length == 0)
            continue;
        FormChunk* slot = nullptr;
        if (tag == Tag("STRG"))
            slot = &strings;
        else if (tag == Tag("GEN7") || tag == Tag("GEN8") || tag == Tag("GENL"))
            slot = &general;
        else if (tag == Tag("CODE"))
            slot = &code;
        else if (tag == Tag("VARI"))
            slot = &variables;
        if (slot == nullptr)
            continue;
        Form_SetCurrentChunk(tag);
        if (slot->body != nullptr) {
            Form_LoadError("the file holds this kind of chunk twice");
            return false;
        }
        *slot = {data, size, body, length};
        if (slot == &strings) {
            ErrorConsole->Output("ID_STRG\n");
            if (!ReadStringTable(strings))
                return false;
        } else if (slot == &general) {
            if (!GEN8_LoadHeader(*slot))
                return false;
            SetSaveDirectoryGame(g_GeneralSettings.gameName, (g_GeneralSettings.flags & GEN8_FLAG_ROAMING_SAVES) != 0);
            newer = g_GeneralSettings.newerBytecode;
            ErrorConsole->Output("InitZVLFunctions\n");
            if (masterInit != nullptr)
                masterInit();
        } else if (slot == &code) {
            ErrorConsole->Output("Code_Load()\n");
        }
        Form_SetCurrentChunk(0);
    }

    // The entries and the variables are read once the general settings have said which form
    // the bytecode has, wherever they stand in the file.
    g_CodeTables.newerBytecode = newer;
    if (code.body != nullptr) {
        Form_SetCurrentChunk(Tag("CODE"));
        if (!ReadCodeChunk(code, newer))
            return false;
        s_code.fromHeaderPass = true;
    }
    if (variables.body != nullptr) {
        ErrorConsole->Output("VARI_Load()\n");
        Form_SetCurrentChunk(Tag("VARI"));
        VARI_Load(variables);
        g_CodeChunks.variables = variables.body;
        g_CodeChunks.variableWords = variables.length / 4;
    }
    Form_SetCurrentChunk(0);
    return !Form_LoadFailed();
}

int32_t VARI_DeclareVariable(const char* name, int32_t kind)
{
    const int32_t id = Variable_FindOrAddName(name);
    if (id >= 0 && kind == VM_SCOPE_GLOBAL)
        Variable_Global_AddSlot(id);
    return id;
}

bool VARI_Load(const FormChunk& chunk)
{
    Variable_Global_ClearSlots();
    g_CodeChunks.globalCount = 0;
    g_CodeChunks.instanceCount = 0;
    g_CodeChunks.localsSlotCount = 0;
    if (!g_CodeTables.newerBytecode)
        return LoadOlderVariables(chunk);
    if (chunk.length < kVariableHeaderBytes + kVariableEntryBytes) {
        Variable_InitTables(0, 0);
        return false;
    }
    return LoadNewerVariables(chunk);
}

bool FUNC_Load(const FormChunk& chunk)
{
    const bool newer = g_CodeTables.newerBytecode;
    ByteReader r = chunk.Body();
    const uint32_t count = newer ? r.Count(kOldEntryBytes) : chunk.length / kOldEntryBytes;
    if (!r.Ok()) {
        Form_LoadError("the function count does not fit the chunk of %u bytes", chunk.length);
        return false;
    }
    Function_ForgetNamed();
    std::vector<Chain> chains;
    chains.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t nameOffset = r.U32();
        const uint32_t references = r.U32();
        const uint32_t first = r.U32();
        const char* name = nullptr;
        if (!ReadName(chunk.File(), nameOffset, "function name", &name))
            return false;
        if (name == nullptr && references == 0)
            continue; // names nothing and is referred to by nothing
        int32_t id = -1;
        if (!Function_Find(name, &id) || id < 0) {
            UnknownNameError("function", name);
            return false;
        }
        if (id < FUNCTION_SCRIPT_BASE)
            Function_NoteNamed(name);
        chains.push_back({ChainKind::Function, name, first, references, static_cast<uint32_t>(id)});
    }
    if (!CodeLinks_StartFunctions(chunk.File(), std::move(chains)))
        return false;
    if (newer && !Variable_LoadCodeLocals(chunk.body + r.Position(), r.Remaining())) {
        Form_LoadError("the names of the code locals do not fit the chunk");
        return false;
    }
    return true;
}

bool CODE_Load(const FormChunk& chunk)
{
    if (!s_code.fromHeaderPass || s_code.file != chunk.data || s_code.body != chunk.body) {
        // No header pass has read this file: the entries are read here, before any reference.
        const ByteReader file = chunk.File();
        const bool newer = g_GeneralSettings.formatVersion >= 15;
        Code_FreeTables();
        g_CodeTables.fileBase = chunk.data;
        g_CodeTables.fileSize = file.Size();
        g_CodeTables.newerBytecode = newer;
        s_code.file = chunk.data;
        CodeLinks_SetFile(chunk.data, file.Size());
        if (!ReadCodeChunk(chunk, newer))
            return false;
    }
    s_code.fromHeaderPass = false;
    if (s_code.converted)
        return true;
    s_code.converted = true;
    const bool newer = g_CodeTables.newerBytecode;
    // Each block is walked once, however many entries share it; older bytecode is converted once.
    std::vector<CodeBlock> blocks;
    blocks.reserve(s_code.blocks.size());
    for (const CodeBlock& block : s_code.blocks)
        if (!newer || block.parentOffset == 0)
            blocks.push_back(block);
    const auto inFileOrder = [](const CodeBlock& a, const CodeBlock& b) {
        return a.start != b.start ? a.start < b.start : a.index < b.index;
    };
    if (!std::is_sorted(blocks.begin(), blocks.end(), inFileOrder))
        std::sort(blocks.begin(), blocks.end(), inFileOrder);
    blocks.erase(std::unique(blocks.begin(), blocks.end(),
                             [](const CodeBlock& a, const CodeBlock& b) { return a.start == b.start; }),
                 blocks.end());
    // Newer bytecode stays as it is: the verifier walks each block's instructions at the end of
    // the load and refuses one that runs past its block, so here only whole words are checked.
    for (const CodeBlock& block : blocks) {
        const bool whole = newer ? block.length % 4 == 0 : ConvertOldCode(chunk.data + block.start, block.length);
        if (!whole) {
            Form_LoadError("the last instruction of code entry %u runs past its %u bytes of bytecode", block.index,
                           block.length);
            return false;
        }
    }
    return true;
}

bool Code_LinkEntry(int32_t index, char* message, size_t size)
{
    if (index < 0 || size_t(index) >= s_code.blocks.size())
        return true;
    const CodeBlock& block = s_code.blocks[size_t(index)];
    if (CodeLinks_LinkThrough(block.start, block.start + block.length))
        return true;
    if (message != nullptr && size > 0)
        std::snprintf(message, size, "%s", CodeLinks_Failure().c_str());
    return false;
}

const uint8_t* OffsetToPointer(uint32_t offset, const uint8_t* base, size_t size)
{
    return offset != 0 && base != nullptr && offset < size ? base + offset : nullptr;
}

void Code_FreeTables()
{
    g_CodeChunks = {};
    g_CodeTables.fileBase = nullptr;
    g_CodeTables.fileSize = 0;
    g_CodeTables.codePresent = false;
    g_CodeTables.codeOffsets = nullptr;
    g_CodeTables.codeCount = 0;
    g_CodeTables.newerBytecode = false;
    g_CodeTables.linksPending = false;
    // What the walk and the verifier learnt belongs to the tables they were learnt from: a game
    // loaded next, even into the same memory, has its chains followed and its code verified anew.
    s_code = {};
    CodeLinks_Forget();
    VM_ForgetVerifiedCode();
    s_strings.reset();
    g_ppStrings = nullptr;
    g_StringCount = 0;
}
