/*
 * Gathers compiled code blocks in one table and writes them as the "CODE", "VARI" and "FUNC"
 * chunks. Adding a block gives its entries the next code indices and moves its variable references
 * into per-name groups, while function and string references stay in the block. The first chunk
 * written links the table to its builder: the name lists are merged, labels are created, and from
 * then on the table takes no more code or declarations. The code chunk then places those labels
 * and overwrites reference operands with chain distances, and the name chunks point at the same
 * labels, so they may come before or after it.
 */
#include "support/GameFileBuilder_Code.h"

#include "support/Zasm_Opcodes.h"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

namespace {
// The scope value of a variable reference that also puts the name on the locals list of the entry
// holding it.
constexpr int32_t kLocalScope = -7;
} // namespace

uint32_t CodeTable::Add(const ZasmUnit& unit)
{
    // Copies the unit and hands the copy to the moving overload, so the caller's blocks keep their
    // variable references.
    return Add(ZasmUnit(unit));
}

uint32_t CodeTable::Add(ZasmUnit&& unit)
{
    if (unit.form != form_)
        throw std::invalid_argument("CodeTable: the unit's bytecode form is not the table's");
    // Taken before the loop, so a unit without blocks returns the index that the next added entry
    // would get.
    const uint32_t first = EntryCount();
    for (ZasmCode& block : unit.blocks)
        Add(std::move(block));
    return first;
}

uint32_t CodeTable::Add(ZasmCode block)
{
    // Link makes one label per entry and gathers the chains a single time, so a block added later
    // would have neither label nor chain links.
    if (linkedTo_ != nullptr)
        throw std::logic_error("CodeTable: code added after a code chunk was written");
    if (block.entries.empty())
        throw std::invalid_argument("CodeTable: a block without an entry");
    if (form_ == ZasmForm::Older && block.entries.size() > 1)
        throw std::invalid_argument("CodeTable: the older bytecode form has no nested functions");
    // IndexOf catches names already in the table and the set catches repeats inside this block.
    // Its views point into the block's own entries, which stay put until the block is moved at the
    // end.
    std::set<std::string_view> names;
    for (const ZasmEntry& entry : block.entries)
        if (IndexOf(entry.name) || !names.insert(entry.name).second)
            throw std::invalid_argument("CodeTable: code entry '" + entry.name + "' is added twice");
    // A reference needs its instruction word and the operand word after it, since the writers
    // patch four bytes at offset + 4. In a 16-byte block offset 8 passes (8 + 8 = 16) and offset
    // 12 fails (20). Widening to size_t keeps the sum from wrapping.
    for (const ZasmRef& ref : block.refs)
        if (size_t{ref.offset} + 8 > block.bytes.size())
            throw std::invalid_argument("CodeTable: a reference past the end of '" + block.entries[0].name + "'");
    const uint32_t first = EntryCount();
    const auto index = static_cast<uint32_t>(blocks_.size());
    // The entry count is read before the push, so the stored index is the position the entry is
    // about to take.
    for (uint32_t e = 0; e < block.entries.size(); ++e) {
        entryIndices_.emplace(block.entries[e].name, EntryCount());
        entries_.push_back({index, e, {}});
    }
    // Must run before the move, as it strips the variable references from the block; index is
    // already the place the block will have in blocks_.
    TakeVariableReferences(block, index, first);
    blocks_.push_back(std::move(block));
    return first;
}

// Moves the block's variable references into one group per name and scope, each holding its sites
// in the order met, and notes local names on the entries that use them. Link later turns the
// groups into chunk entries.
void CodeTable::TakeVariableReferences(ZasmCode& block, uint32_t index, uint32_t firstEntry)
{
    // A local belongs to the entry whose instructions hold it: those up to the next entry that
    // starts after it.
    std::vector<uint32_t> ends;
    // Each end starts at the block size and drops to the nearest later start, whatever the order
    // of the entries. Starts 0, 40 and 100 in a 160-byte block give ends 40, 100 and 160; entries
    // with an equal start get the same end.
    for (const ZasmEntry& entry : block.entries) {
        ends.push_back(static_cast<uint32_t>(block.bytes.size()));
        for (const ZasmEntry& other : block.entries)
            if (other.start > entry.start)
                ends.back() = std::min(ends.back(), other.start);
    }
    for (const ZasmRef& ref : block.refs) {
        if (ref.kind != ZasmRef::Kind::Variable)
            continue;
        // The name finds a short list of group indices, and the scope picks one from it. Indices
        // are kept rather than pointers because referencedVariables_ may move its elements as it
        // grows.
        std::vector<size_t>& groups = referencedByName_[ref.name];
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](size_t g) { return referencedVariables_[g].kind == ref.scope; });
        if (group == groups.end()) {
            groups.push_back(referencedVariables_.size());
            referencedVariables_.push_back({ref.name, ref.scope, {}});
            // The push may have moved the list's storage, so the iterator has to be taken again.
            group = groups.end() - 1;
        }
        referencedVariables_[*group].sites.push_back({index, ref.offset});
        if (ref.scope != kLocalScope)
            continue;
        for (uint32_t e = 0; e < block.entries.size(); ++e) {
            std::vector<std::string>& locals = entries_[firstEntry + e].locals;
            // The range is half open, so a reference exactly at an entry's start belongs to that
            // entry and not to the one before. A name used twice is listed once, at its first use.
            if (ref.offset >= block.entries[e].start && ref.offset < ends[e] &&
                std::find(locals.begin(), locals.end(), ref.name) == locals.end())
                locals.push_back(ref.name);
        }
    }
    // Function and string references remain, because Link and WriteCode still read them from the
    // block.
    std::erase_if(block.refs, [](const ZasmRef& ref) { return ref.kind == ZasmRef::Kind::Variable; });
    block.refs.shrink_to_fit();
}

std::optional<uint32_t> CodeTable::IndexOf(std::string_view entryName) const
{
    // The map is keyed by std::string with the default hash, so the view has to be turned into a
    // string for the lookup.
    const auto found = entryIndices_.find(std::string(entryName));
    if (found == entryIndices_.end())
        return std::nullopt;
    return found->second;
}

const ZasmEntry& CodeTable::Entry(uint32_t index) const
{
    // An index out of range throws std::out_of_range here; the block and entry numbers inside the
    // place were set by Add and need no check.
    const EntryPlace& place = entries_.at(index);
    return blocks_[place.block].entries[place.entry];
}

const ZasmCode& CodeTable::BlockOf(uint32_t index) const
{
    return blocks_[entries_.at(index).block];
}

void CodeTable::ForgetDebugInfo()
{
    for (ZasmCode& block : blocks_) {
        block.source = nullptr;
        // Swapping with an empty temporary releases the storage, which clear() would keep. Line
        // tables taken by DebugSymbolsOf view this storage, so they must be finished with first.
        std::vector<ZasmLine>().swap(block.lines);
    }
}

void CodeTable::DeclareVariable(std::string name, int32_t kind)
{
    if (linkedTo_ != nullptr)
        throw std::logic_error("CodeTable: a variable declared after a code chunk was written");
    // Declaring the same name and kind twice is harmless, as Link folds equal pairs into one
    // group.
    declaredVariables_.emplace_back(std::move(name), kind);
}

void CodeTable::DeclareFunction(std::string name)
{
    if (linkedTo_ != nullptr)
        throw std::logic_error("CodeTable: a function declared after a code chunk was written");
    declaredFunctions_.push_back(std::move(name));
}

// Freezes the table and builds the final name lists. Each chunk writer calls it first, so
// whichever runs first does the work and the others return at once; labels belong to one builder,
// hence the refusal of a second.
void CodeTable::Link(GameFileBuilder& builder)
{
    if (linkedTo_ == &builder)
        return;
    if (linkedTo_ != nullptr)
        throw std::logic_error("CodeTable: the code chunks of one table go into one file");
    linkedTo_ = &builder;

    // Declared names come first, then the others in the order of their first reference.
    std::map<std::pair<std::string, int32_t>, size_t> variableIndex;
    std::map<std::string, size_t> functionIndex;
    // Finds or creates the group for a name and kind; one name under two kinds makes two groups.
    // The returned reference is good until the next group is added, so callers use it at once.
    auto variable = [&](const std::string& name, int32_t kind) -> Group& {
        const auto [it, added] = variableIndex.emplace(std::make_pair(name, kind), variables_.size());
        if (added)
            variables_.push_back({name, kind, {}});
        return variables_[it->second];
    };
    auto function = [&](const std::string& name) -> Group& {
        const auto [it, added] = functionIndex.emplace(name, functions_.size());
        if (added)
            functions_.push_back({name, 0, {}});
        return functions_[it->second];
    };
    for (const auto& [name, kind] : declaredVariables_)
        variable(name, kind);
    for (const std::string& name : declaredFunctions_)
        function(name);
    // Name and scope pairs are unique among the referenced groups, so moving the sites in cannot
    // overwrite those of another group. A declared variable that is also referenced keeps its
    // declared position.
    for (Group& referenced : referencedVariables_) {
        Group& group = variable(referenced.name, referenced.kind);
        group.sites = std::move(referenced.sites);
    }
    referencedVariables_ = {};
    referencedByName_ = {};
    // Walking blocks in index order matches the order in which WriteCode lays them out, which lets
    // chain distances run forward.
    for (uint32_t b = 0; b < blocks_.size(); ++b)
        for (const ZasmRef& ref : blocks_[b].refs)
            if (ref.kind == ZasmRef::Kind::Function)
                function(ref.name).sites.push_back({b, ref.offset});
    // Only a chain's first reference is named by a chunk entry, so only it gets a label.
    for (std::vector<Group>* groups : {&variables_, &functions_})
        for (Group& group : *groups)
            if (!group.sites.empty())
                group.label = builder.NewLabel();
    // One label per entry in code-index order, so entryLabels_[i] is the record of entry i.
    for (uint32_t i = 0; i < entries_.size(); ++i)
        entryLabels_.push_back(builder.NewLabel());
}

// Counts by name alone, so a name held under two kinds counts once. It reads variables_, which
// Link fills, so the table must be linked before.
uint32_t CodeTable::DistinctVariableNames() const
{
    std::set<std::string> names;
    for (const Group& group : variables_)
        names.insert(group.name);
    return static_cast<uint32_t>(names.size());
}

// Writes the entry table and records, then the bytecode, and last patches the operands. Patching
// has to wait until blockAt knows the file position of every block, as a chain may lead from one
// block into another.
void WriteCode(GameFileBuilder& b, CodeTable& code)
{
    code.Link(b);
    const bool newer = code.form_ == ZasmForm::Newer;
    b.BeginChunk("CODE");
    b.Table(code.entryLabels_);

    std::vector<uint32_t> blockAt(code.blocks_.size());
    std::vector<uint32_t> relativeAt; // newer form: where each entry's relative bytecode offset goes
    for (uint32_t i = 0; i < code.EntryCount(); ++i) {
        const ZasmEntry& entry = code.Entry(i);
        const ZasmCode& block = code.BlockOf(i);
        b.Place(code.entryLabels_[i]);
        b.StringOffset(entry.name);
        b.U32(static_cast<uint32_t>(block.bytes.size()));
        if (newer) {
            b.U16(entry.locals);
            b.U16(entry.ArgumentWord());
            relativeAt.push_back(b.Here());
            // A placeholder: the bytecode follows all the records in this form, so its position is
            // not known yet.
            b.I32(0);
            b.U32(entry.start);
        } else {
            // Add allows one entry per block in this form, so the bytecode can sit inside the
            // entry's record and is written once.
            blockAt[code.entries_[i].block] = b.Here();
            b.Bytes(block.bytes);
        }
    }
    if (newer) {
        size_t bytecode = 0;
        for (const ZasmCode& block : code.blocks_)
            bytecode += block.bytes.size();
        b.Reserve(bytecode);
        for (size_t k = 0; k < code.blocks_.size(); ++k) {
            blockAt[k] = b.Here();
            b.Bytes(code.blocks_[k].bytes);
        }
        // The distance counts from the field itself: a field at 100 and a block at 500 give 400.
        // Entries of one block lead to the same block start and differ in the start offset written
        // after this field.
        for (uint32_t i = 0; i < code.EntryCount(); ++i)
            b.PatchU32(relativeAt[i], blockAt[code.entries_[i].block] - relativeAt[i]);
    }

    for (size_t k = 0; k < code.blocks_.size(); ++k)
        for (const ZasmRef& ref : code.blocks_[k].refs)
            if (ref.kind == ZasmRef::Kind::String)
                b.PatchU32(blockAt[k] + ref.offset + 4, b.StringIndex(ref.name));

    const uint32_t linkMask = newer ? ZasmRefBits::LinkNewer : ZasmRefBits::LinkOlder;
    // Links the sites of one name. Each operand gets the distance to the next site and the last
    // one gets 0: sites at 1000, 1040 and 1100 hold 40, 60 and 0. The label goes on the first
    // site, where the name chunks point.
    auto chain = [&](const std::vector<CodeTable::Site>& sites, GameFileBuilder::Label label, bool variable) {
        for (size_t s = 0; s < sites.size(); ++s) {
            const uint32_t at = blockAt[sites[s].block] + sites[s].offset;
            if (s == 0)
                b.PlaceAt(label, at);
            const uint32_t next = s + 1 < sites.size() ? blockAt[sites[s + 1].block] + sites[s + 1].offset : at;
            const uint32_t distance = next - at;
            // Half the mask is the limit for a variable link. A site lying before its predecessor
            // would wrap to a huge unsigned distance and be caught here too.
            if (variable && distance > linkMask / 2)
                throw std::length_error("WriteCode: a variable reference chain link is too long");
            const uint32_t old = b.ReadU32(at + 4);
            // Bits above the mask in a variable operand are kept from the bytecode; a function
            // operand is replaced whole.
            b.PatchU32(at + 4, variable ? (old & ~linkMask) | distance : distance);
            b.NoteChainLink(at + 4);
        }
    };
    for (const CodeTable::Group& group : code.variables_)
        chain(group.sites, group.label, true);
    for (const CodeTable::Group& group : code.functions_)
        chain(group.sites, group.label, false);
    b.EndChunk();
}

void WriteVariables(GameFileBuilder& b, CodeTable& code)
{
    code.Link(b);
    b.BeginChunk("VARI");
    std::map<std::string, int32_t> ids;
    if (code.form_ == ZasmForm::Newer) {
        // Linking has already filled the variable list that this count reads.
        const uint32_t names = code.DistinctVariableNames();
        b.U32(code.globalCount.value_or(names));
        b.U32(code.instanceCount.value_or(names));
        b.U32(code.localSlotCount.value_or(names));
    }
    for (const CodeTable::Group& group : code.variables_) {
        b.StringOffset(group.name);
        if (code.form_ == ZasmForm::Newer) {
            b.I32(group.kind);
            // Numbers names from 0 in order of appearance, and a name seen again under another
            // kind reuses its number: a, b, a give 0, 1, 0.
            b.I32(ids.emplace(group.name, static_cast<int32_t>(ids.size())).first->second);
        }
        b.U32(static_cast<uint32_t>(group.sites.size()));
        // Link makes no label for a group without sites, so a plain 0 stands in place of the
        // offset.
        if (group.sites.empty())
            b.U32(0);
        else
            b.Offset(group.label);
    }
    b.EndChunk();
}

void WriteFunctions(GameFileBuilder& b, CodeTable& code)
{
    code.Link(b);
    const bool newer = code.form_ == ZasmForm::Newer;
    b.BeginChunk("FUNC");
    if (newer)
        b.U32(static_cast<uint32_t>(code.functions_.size()));
    for (const CodeTable::Group& group : code.functions_) {
        b.StringOffset(group.name);
        b.U32(static_cast<uint32_t>(group.sites.size()));
        // The label marks the instruction, and adding 4 in the newer form reaches its operand
        // word.
        if (group.sites.empty())
            b.U32(0);
        else
            b.Offset(group.label, newer ? 4 : 0);
    }
    if (newer) {
        b.U32(code.EntryCount());
        for (uint32_t i = 0; i < code.EntryCount(); ++i) {
            const std::vector<std::string>& locals = code.entries_[i].locals;
            b.U32(static_cast<uint32_t>(locals.size()));
            b.StringOffset(code.Entry(i).name);
            // The number before each local is its place in first-use order and starts again at 0
            // for every entry.
            for (uint32_t k = 0; k < locals.size(); ++k) {
                b.U32(k);
                b.StringOffset(locals[k]);
            }
        }
    }
    b.EndChunk();
}

// Either order works because the chunks meet through labels made at the first Link, not through
// positions already written.
void WriteCodeChunks(GameFileBuilder& builder, CodeTable& code, bool namesFirst)
{
    if (!namesFirst)
        WriteCode(builder, code);
    WriteVariables(builder, code);
    WriteFunctions(builder, code);
    if (namesFirst)
        WriteCode(builder, code);
}
