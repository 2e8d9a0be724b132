/*
 * Writes the declared globals to a saved-game stream and reads them back in two stages. Loading
 * fills a GlobalsBlock without storing into the global object; its Commit then moves the values
 * over and replaces the declared table. A stream that fails half way therefore leaves the globals
 * as they were.
 */
#include "Files/Variable/Variable_GlobalSave.h"

#include "Files/Buffer/Buffer_SaveHooks.h"
#include "Files/Buffer/Buffer_Saved.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/GC_WriteBarrier.h"
#include "Files/Code/VM_Access.h"
#include "Files/Code/VM_Value.h"
#include "Files/Code/Variable_Global.h"

#include <cstdint>
#include <vector>

namespace {
int32_t GlobalCount()
{
    return static_cast<int32_t>(Variable_Global_Slots().size());
}

// Only the declared globals: the global object also holds the engine's own properties (its
// "ObjectContainer" among them), which a load must never replace.
RValue* GlobalCell(int32_t slot)
{
    // The slot given is a position in the declared list, which Variable_Global_Slots turns into
    // the global object's own slot number.
    KKObjectBase* global = g_pGlobalObject;
    return global != nullptr ? VM_LocalCell(global, Variable_Global_Slots()[static_cast<size_t>(slot)], true) : nullptr;
}

// Owns the loaded values until they are committed; what Commit has not moved out is released by
// the destructor.
class GlobalsBlock : public SavedBlock {
public:
    ~GlobalsBlock() override
    {
        for (RValue& value : values)
            RValue_FreeRead(&value);
    }

    void Commit() override
    {
        for (size_t slot = 0; slot < values.size(); ++slot) {
            RValue* cell = GlobalCell(static_cast<int32_t>(slot));
            if (cell == nullptr)
                continue;
            RValue_Free(cell);
            *cell = values[slot];
            // The assignment above handed the content to the cell. Making the source undefined
            // keeps the destructor from releasing that content a second time.
            values[slot] = VM_MakeValue(KIND_UNDEFINED);
            const uint32_t kind = RValue_Kind(*cell);
            // The global object now refers to this array or object, which the collector has to be
            // told through the write barrier.
            if (kind == KIND_ARRAY || kind == KIND_OBJECT)
                GCWriteBarrier(g_pGlobalObject, cell->pObj);
        }
        Variable_Global_SetDeclaredTable(declared);
    }

    std::vector<RValue> values;
    std::vector<uint8_t> declared;
};

SavedBlockPtr ReadGlobals(IBuffer* stream, SavedError* error)
{
    return Variable_Global_Load(stream, error);
}
} // namespace

bool Variable_Global_Save(IBuffer* stream)
{
    const int32_t count = GlobalCount();
    if (stream->WriteNumber(BUFFER_S32, count) != 0)
        return false;
    for (int32_t slot = 0; slot < count; ++slot) {
        const RValue* cell = GlobalCell(slot);
        // Written when there is no global object, so that the stream still carries as many values
        // as the count announced.
        const RValue unset = VM_MakeValue(KIND_UNSET);
        if (!RValue_Write(cell != nullptr ? cell : &unset, stream))
            return false;
    }
    const std::vector<uint8_t> declared = Variable_Global_DeclaredTable();
    if (stream->WriteNumber(BUFFER_S32, static_cast<int32_t>(declared.size())) != 0)
        return false;
    for (uint8_t entry : declared)
        if (stream->WriteNumber(BUFFER_S32, entry != 0 ? 1 : 0) != 0)
            return false;
    return true;
}

std::unique_ptr<SavedBlock> Variable_Global_Load(IBuffer* stream, SavedError* error)
{
    int32_t count = 0;
    if (!Saved_ReadInt32(stream, &count, error))
        return nullptr;
    // Values are matched to globals by position alone, with no names in the stream, so a different
    // count cannot be mapped.
    if (count != GlobalCount()) {
        error->Fail("Save game format has changed");
        return nullptr;
    }
    auto block = std::make_unique<GlobalsBlock>();
    // Starting out undefined lets the destructor release the whole list even when a read fails
    // part way.
    block->values.assign(static_cast<size_t>(count), VM_MakeValue(KIND_UNDEFINED));
    for (RValue& value : block->values)
        if (!RValue_Read(&value, stream, error))
            return nullptr;
    int32_t length = 0;
    if (!Saved_ReadCount(stream, 4, INT32_MAX, "declared globals", &length, error))
        return nullptr;
    block->declared.resize(static_cast<size_t>(length));
    for (uint8_t& entry : block->declared) {
        int32_t flag = 0;
        if (!Saved_ReadInt32(stream, &flag, error))
            return nullptr;
        // A negative flag counts as not declared, like 0.
        entry = flag > 0 ? 1 : 0;
    }
    return block;
}

void Variable_Global_InstallSaveHooks()
{
    g_SaveGameHooks.writeGlobals = Variable_Global_Save;
    g_SaveGameHooks.readGlobals = ReadGlobals;
}
