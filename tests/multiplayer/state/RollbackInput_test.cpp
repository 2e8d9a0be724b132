// Rollback input: the widths and layout of the record, definitions from a struct, packing the held
// keys, and the input struct with its "_pressed" and "_released" members over two frames.

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_SlotNames.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/VM_Routines.h"
#include "Files/IO/IO_Keyboard.h"
#include "multiplayer/Rollback_Input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
std::string s_error;
void TakeError(const char* text)
{
    s_error = text;
}

class RollbackInput : public testing::Test {
protected:
    void SetUp() override
    {
        m_previous = KKError_SetHandler(TakeError);
        s_error.clear();
        // Member names are looked up as in a game of the newer bytecode form.
        m_newer = g_CodeTables.newerBytecode;
        g_CodeTables.newerBytecode = true;
        RollbackInput_Clear();
        IO_ClearKeys();
    }
    void TearDown() override
    {
        KKError_SetHandler(m_previous);
        g_CodeTables.newerBytecode = m_newer;
        RollbackInput_Clear();
        IO_ClearKeys();
    }
    // One simulated frame: the local record becomes player 0's input.
    static void Frame(int32_t players = 1)
    {
        const std::vector<uint8_t>& local = RollbackInput_GatherLocal();
        std::vector<uint8_t>& frame = RollbackInput_NewFrame();
        std::fill(frame.begin(), frame.end(), 0);
        std::copy(local.begin(), local.end(), frame.begin());
        (void)players;
        RollbackInput_Distribute();
    }
    static double Member(KKObjectBase* object, const char* name)
    {
        RValue* value = object->FindSlot(Object_SlotIdForName(name, true));
        return value ? value->val : -1.0;
    }

    KKErrorHandler m_previous = nullptr;
    bool m_newer = false;
};

TEST_F(RollbackInput, WidthsFollowTheKeyCodes)
{
    const struct {
        uint32_t code;
        int32_t bits;
    } cases[] = {{65, 1}, {1, 1}, {32769, 1}, {32775, 8}, {32785, 9}, {40960, 32}, {40962, 14}, {40964, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(RollbackInput_GetBitWidth(c.code), c.bits);
    }
}

TEST_F(RollbackInput, DefaultDefinitionsPackSpaceAndRight)
{
    RollbackInput_SetDefaultDefinitions();
    EXPECT_EQ(RollbackInput_InputSize(), 2);
    RollbackInput_AllocateBuffers(1);
    IO_SetKeyDown(32);
    IO_SetKeyDown(39);
    const std::vector<uint8_t>& record = RollbackInput_GatherLocal();
    ASSERT_EQ(record.size(), 2u);
    EXPECT_EQ(record[0], 0x80); // the 8th definition: bit 7 of byte 0
    EXPECT_EQ(record[1], 0x08); // the 12th: bit 3 of byte 1
}

TEST_F(RollbackInput, StructDefinitionsGivePressedAndReleased)
{
    RValue definition{};
    KKCreateStruct(&definition);
    definition.pObj->AddReal("jump", 32, 0);
    RValue keys{};
    keys.kind = KIND_ARRAY;
    keys.pArray = CreateArray();
    *keys.pArray->ItemForWrite(0) = RValue{{.val = 37.0}, 0, KIND_NUMBER};
    *keys.pArray->ItemForWrite(1) = RValue{{.val = 39.0}, 0, KIND_NUMBER};
    definition.pObj->Add("move", &keys, 0);
    RollbackInput_Define(definition.pObj);
    EXPECT_EQ(s_error, "");
    EXPECT_EQ(RollbackInput_InputSize(), 1);
    RollbackInput_AllocateBuffers(1);

    IO_SetKeyDown(39);
    Frame();
    KKObjectBase* first = RollbackInput_GetInputStruct(0, false);
    EXPECT_EQ(Member(first, "move"), 1.0);
    EXPECT_EQ(Member(first, "move_pressed"), 1.0);
    EXPECT_EQ(Member(first, "jump"), 0.0);
    IO_ClearKeys();
    Frame();
    KKObjectBase* second = RollbackInput_GetInputStruct(0, false);
    EXPECT_EQ(Member(second, "move"), 0.0);
    EXPECT_EQ(Member(second, "move_released"), 1.0);

    RollbackInput_GetInputStruct(1, false);
    EXPECT_EQ(s_error, "Input player_id 1 is out of range.");
    RValue_Free(&keys);
    RValue_Free(&definition);
}

TEST_F(RollbackInput, ARepeatedKeyIsRefused)
{
    RValue definition{};
    KKCreateStruct(&definition);
    definition.pObj->AddReal("a", 65, 0);
    definition.pObj->AddReal("b", 65, 0);
    RollbackInput_Define(definition.pObj);
    EXPECT_EQ(s_error, "Input definition contains constant 65 twice which is not allowed");
    RValue_Free(&definition);
}
} // namespace
