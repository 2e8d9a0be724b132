/*
 * Checks the builders that turn argument lists into arrays and the two ways of appending, reading
 * results back through GetItem. Each test starts from undefined values, lets a builder put new
 * arrays in them and gives its references back with RValue_Free. ItemText turns an item into text,
 * so one comparison covers both kind and content.
 */
#include "support/TestValues.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Array_Build.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// Strings come back in quotes and numbers with six decimals, so the string "7" gives '7' while the
// number 7 gives 7.000000.
std::string ItemText(RefDynamicArrayOfRValue* array, int32_t i)
{
    const RValue* item = array->GetItem(i);
    if (RValue_Kind(*item) == KIND_STRING)
        return std::string("'") + item->pRefString->m_pText + "'";
    return RValue_Kind(*item) == KIND_NUMBER ? std::to_string(item->val) : "kind " + std::to_string(item->kind);
}
} // namespace

TEST(ArrayBuilding, CreatesArraysOfNumbersAndTexts)
{
    RValue empty = Raw(KIND_UNDEFINED);
    CreateArrayOfReals(&empty, 0);
    ASSERT_EQ(empty.kind, KIND_ARRAY);
    EXPECT_EQ(empty.pArray->GetLength(), 0);
    EXPECT_EQ(empty.pArray->GetRefCount(), 1u);
    EXPECT_EQ(empty.pArray->GetOwner(), 0);

    RValue uv = Raw(KIND_UNDEFINED);
    const float quarter = 0.25f;
    CreateArrayOfReals(&uv, 4, 0.0, double(quarter), 1.0, -2.5);
    ASSERT_EQ(uv.pArray->GetLength(), 4);
    EXPECT_EQ(uv.pArray->GetItem(1)->val, 0.25);
    EXPECT_EQ(uv.pArray->GetItem(3)->val, -2.5);
    EXPECT_EQ(uv.pArray->GetItem(3)->flags, 0u);

    RValue mixed = Raw(KIND_UNDEFINED);
    // The count is in pairs of number and string. A null string selects the number; any other
    // string wins, even an empty one, so the last pair gives 'seven' and its 7.0 is dropped.
    CreateArrayOfRealsAndStrings(&mixed, 3, 0.0, static_cast<const char*>(nullptr), 0.0, "", 7.0, "seven");
    ASSERT_EQ(mixed.pArray->GetLength(), 3);
    EXPECT_EQ(ItemText(mixed.pArray, 0), std::to_string(0.0));
    EXPECT_EQ(ItemText(mixed.pArray, 1), "''");
    EXPECT_EQ(ItemText(mixed.pArray, 2), "'seven'");
    RValue_Free(&empty);
    RValue_Free(&uv);
    RValue_Free(&mixed);
}

TEST(ArrayBuilding, AppendsCopiesInCallOrder)
{
    RValue array = Raw(KIND_UNDEFINED);
    CreateArrayOfReals(&array, 2, 1.0, 2.0);
    RValue text = Text("three");
    RValue inner = ArrayOf({Number(9)});
    RValue four = Number(4);
    RValue_AppendElement(&array, &text);
    Array_Append(array.pArray, &inner);
    RValue_AppendElement(&array, &four);
    ASSERT_EQ(array.pArray->GetLength(), 5);
    EXPECT_EQ(ItemText(array.pArray, 2), "'three'");
    EXPECT_EQ(array.pArray->GetItem(3)->pArray, inner.pArray);
    // Appending shares the nested array: one reference is inner's, the other the new item's.
    EXPECT_EQ(inner.pArray->GetRefCount(), 2u);
    EXPECT_EQ(ItemText(array.pArray, 4), std::to_string(4.0));
    // The array's copy of the string outlives the value it came from.
    RValue_Free(&text);
    EXPECT_EQ(ItemText(array.pArray, 2), "'three'");

    // Only arrays take elements.
    RValue number = Number(1);
    RValue_AppendElement(&number, &four);
    EXPECT_EQ(number.kind, KIND_NUMBER);
    EXPECT_EQ(number.val, 1.0);
    RValue nullArray = Raw(KIND_ARRAY);
    RValue_AppendElement(&nullArray, &four);
    RValue_AppendElement(nullptr, &four);
    // A null element is ignored rather than stored as a placeholder, so the length stays 5.
    RValue_AppendElement(&array, nullptr);
    EXPECT_EQ(array.pArray->GetLength(), 5);
    RValue_Free(&inner);
    RValue_Free(&array);
}
