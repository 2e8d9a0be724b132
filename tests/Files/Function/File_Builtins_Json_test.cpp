/*
 * Checks two ways of handling JSON and the loading of CSV files. json_stringify and json_parse
 * work on arrays and structs, while json_encode and json_decode work on ds_maps and ds_lists,
 * which refer to each other by id and carry a mark saying what the id stands for. The tests read
 * results from the live objects or tables, then often write them back as text to compare. load_csv
 * reads a file of the game folder into a ds_grid of strings.
 */
#include "File_Builtins_Fixtures.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM_Routines.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Grid.h"
#include "Files/Support/Support_Data_Structures_List.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Files/Support/Support_Data_Structures_Marks.h"
#include "Files/Support/Support_Data_Structures_Tables.h"

#include <bit>
#include <cmath>
#include <limits>

namespace {
// Members are added with all three flags, so when stringify leaves one out it is because of its
// kind and not its flags.
constexpr uint32_t kFlags = RVALUE_FLAG_ENUMERABLE | RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE;

// Passes the double as its bit pattern with the kind set outright, so infinities and NaN arrive
// unchanged.
BuiltinArg Real(double value)
{
    return BuiltinArg::Raw(KIND_NUMBER, std::bit_cast<int64_t>(value));
}

// The ds_maps and ds_lists made by a test are freed after it.
class JsonBuiltins : public FileBuiltins {
protected:
    void SetUp() override
    {
        FileBuiltins::SetUp();
        Variable_InitTables(0, 64);
        // Member names print from the name table of newer bytecode.
        m_newerBytecode = g_CodeTables.newerBytecode;
        // The flag is global, so its old value is kept in m_newerBytecode and put back in
        // TearDown.
        g_CodeTables.newerBytecode = true;
    }
    void TearDown() override
    {
        g_CodeTables.newerBytecode = m_newerBytecode;
        DS_FreeAll();
        FileBuiltins::TearDown();
    }

    // The value under a string key of a live map; null when there is none.
    static const RValue* Member(int32_t id, const char* key)
    {
        // The returned pointer leads into the map's own entry, so use it only while the map lives
        // and is unchanged. The key made for the lookup is freed here.
        const CDS_Map* map = DsMapTable().Get(id);
        if (map == nullptr)
            return nullptr;
        RValue name{};
        KKSetString(&name, key);
        const DsMapEntry* entry = map->Find(name);
        RValue_Free(&name);
        return entry != nullptr ? &entry->value : nullptr;
    }

private:
    bool m_newerBytecode = false;
};
} // namespace

TEST_F(JsonBuiltins, StringifyWritesEachKind)
{
    struct Case {
        const char* what;
        BuiltinArg value;
        const char* json;
    };
    // Whole reals keep a ".0", which int32 values do not have, and other reals show up to 32
    // significant digits. An int64 is written plainly up to 2147483646; from 2147483647 on it
    // takes the form of a real. 2^53 + 1 has no exact double, so it becomes a text with its
    // hexadecimal digits between two marks. Infinities and NaN are quoted words, as JSON has no
    // such numbers.
    const Case cases[] = {
        {"number", 1.0, "1.0"},
        {"int32", BuiltinArg::Raw(KIND_INT32, 1), "1"},
        {"true", BuiltinArg::Raw(KIND_BOOL, std::bit_cast<int64_t>(1.0)), "true"},
        {"false", BuiltinArg::Raw(KIND_BOOL, 0), "false"},
        {"one tenth", 0.1, "0.10000000000000000555111512312578"},
        {"exponent", 1e32, "1.0000000000000000536616220439347e+32"},
        {"small", 1e-5, "1.0000000000000000818030539140313e-05"},
        {"infinity", Real(std::numeric_limits<double>::infinity()), "\"infinity\""},
        {"minus infinity", Real(-std::numeric_limits<double>::infinity()), "\"-infinity\""},
        {"nan", Real(std::numeric_limits<double>::quiet_NaN()), "\"nan\""},
        {"int64 in int", BuiltinArg::Raw(KIND_INT64, 2147483646), "2147483646"},
        {"int64 as double", BuiltinArg::Raw(KIND_INT64, 2147483647), "2147483647.0"},
        {"int64 beyond doubles", BuiltinArg::Raw(KIND_INT64, (int64_t{1} << 53) + 1), "\"@i64@20000000000001$i64$\""},
        {"string", "a\"b/c\n\x01", "\"a\\\"b\\/c\\n\\u0001\""},
        {"missing text", nullptr, "\"\""},
        {"undefined", BuiltinArg::Raw(KIND_UNDEFINED), "null"},
        {"null pointer", BuiltinArg::Raw(KIND_PTR, 0), "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BuiltinCall call = CallBuiltin("json_stringify", {c.value});
        EXPECT_EQ(call.Text(), c.json);
        EXPECT_TRUE(call.errors.empty());
    }
    // The count of 0 is passed outright to test a call with no argument at all.
    EXPECT_EQ(CallBuiltinWithCount("json_stringify", 0, {}).errors, Texts{"json_stringify expects a parameter"});
}

TEST_F(JsonBuiltins, StringifyWritesArraysAndStructsWithoutCyclesOrMethods)
{
    RValue array{};
    array.pArray = CreateArray();
    array.kind = KIND_ARRAY;
    RValue_SetNumber(array.pArray->ItemForWrite(0), 1);
    KKSetString(array.pArray->ItemForWrite(1), "x");
    EXPECT_EQ(CallBuiltin("json_stringify", {array}).Text(), "[ 1.0, \"x\" ]");

    RValue self{};
    KKCreateStruct(&self);
    self.pObj->AddReal("a", 2, kFlags);
    // The struct is made a member of itself; where it comes again, null is written, which ends the
    // recursion.
    self.pObj->Add("me", &self, kFlags);
    self.pObj->Add("list", &array, kFlags);
    RValue method{};
    KKCreateScriptRef(&method);
    // As a member a method is left out together with its name, but given on its own it is written
    // as null.
    self.pObj->Add("run", &method, kFlags);
    const std::string text = CallBuiltin("json_stringify", {self}).Text();
    // Looks for each member by itself, so the test does not depend on the order in which members
    // are written.
    EXPECT_NE(text.find("\"a\": 2.0"), std::string::npos) << text;
    EXPECT_NE(text.find("\"me\": null"), std::string::npos) << text;
    EXPECT_NE(text.find("\"list\": [ 1.0, \"x\" ]"), std::string::npos) << text;
    EXPECT_EQ(text.find("run"), std::string::npos) << text;
    EXPECT_EQ(CallBuiltin("json_stringify", {method}).Text(), "null");
    RValue_Free(&method);
    RValue_Free(&self);

    // An array inside itself is written as null where it comes again.
    RValue_Copy(array.pArray->ItemForWrite(2), &array);
    EXPECT_EQ(CallBuiltin("json_stringify", {array}).Text(), "[ 1.0, \"x\", null ]");
    // Takes the array out of itself first, so that no reference from inside keeps it alive when it
    // is freed.
    RValue_SetUndefined(array.pArray->ItemForWrite(2));
    RValue_Free(&array);
}

TEST_F(JsonBuiltins, ParseGivesStructsArraysAndNumbers)
{
    BuiltinCall object = CallBuiltin("json_parse", {"{\"a\": null, \"b\": [1, [2, \"three\"]], \"c\": {\"d\": true}}"});
    ASSERT_EQ(object.Kind(), KIND_OBJECT);
    EXPECT_STREQ(object.result.pObj->m_pClassName, "___struct___");
    const RValue* a = object.result.pObj->FindProperty("a");
    ASSERT_NE(a, nullptr);
    // A JSON null becomes a null pointer value, not undefined; stringify writes either as null.
    EXPECT_EQ(RValue_Kind(*a), KIND_PTR);
    EXPECT_EQ(a->ptr, nullptr);
    // Whole numbers are parsed as reals, so 1 comes back as "1.0".
    EXPECT_EQ(CallBuiltin("json_stringify", {object.result}).Text().find("\"b\": [ 1.0, [ 2.0, \"three\" ] ]") !=
                  std::string::npos,
              true);
    const RValue* c = object.result.pObj->FindProperty("c");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(RValue_Kind(*c), KIND_OBJECT);
    // A JSON true inside a struct is read back as 1.0; at the top level it even has the plain
    // number kind, as the next cases show.
    EXPECT_EQ(c->pObj->FindProperty("d")->val, 1.0);

    struct Case {
        const char* text;
        double number;
    };
    for (const Case& c : {Case{"true", 1}, Case{"false", 0}, Case{"4294967296", 4294967296.0}, Case{"-2.5e3", -2500}}) {
        SCOPED_TRACE(c.text);
        BuiltinCall call = CallBuiltin("json_parse", {c.text});
        EXPECT_EQ(call.Kind(), KIND_NUMBER);
        EXPECT_EQ(call.Number(), c.number);
    }
    // This is no way back for what stringify writes: an infinity comes back as a string, not a
    // number.
    EXPECT_EQ(CallBuiltin("json_parse", {"\"infinity\""}).Text(), "infinity");

    // Whole numbers beyond 64 bits are reals, as 1e30 is; digits inside strings and comments stay.
    const struct {
        const char* text;
        double number;
    } wide[] = {
        {"100000000000000000000", 1e20},
        {"-100000000000000000000", -1e20},
        {"18446744073709551616", 18446744073709551616.0},
        {"10000000000000000000", 1e19},
        {"9223372036854775807", 9223372036854775807.0},
        {"-9223372036854775808", -9223372036854775808.0},
        {"000000000000000000001", 1},
        {"1e30", 1e30},
        {"[\"123456789012345678901\", /* 123456789012345678901 */ -123456789012345678901234567890]",
         -123456789012345678901234567890.0},
    };
    // The number of digits alone does not decide: 000000000000000000001 has 21 of them and is 1.
    // 9223372036854775807 fits 64 bits and is still given as a real, which rounds it to 2^63.
    for (const auto& c : wide) {
        SCOPED_TRACE(c.text);
        BuiltinCall call = CallBuiltin("json_parse", {c.text});
        const RValue* number = &call.result;
        // Only the last case gives an array. Its string keeps all 21 digits as text, the comment
        // is skipped, and the number to compare is the second entry.
        if (call.Kind() == KIND_ARRAY) {
            ASSERT_EQ(call.result.pArray->GetLength(), 2);
            EXPECT_STREQ(call.result.pArray->GetItem(0)->pRefString->m_pText, "123456789012345678901");
            number = call.result.pArray->GetItem(1);
        }
        ASSERT_EQ(RValue_Kind(*number), KIND_NUMBER);
        EXPECT_EQ(number->val, c.number);
    }
    // The marked text that stringify writes for large values is turned back into an exact int64,
    // here 2^53 + 1, which a real could not hold.
    BuiltinCall big = CallBuiltin("json_parse", {"\"@i64@20000000000001$i64$\""});
    EXPECT_EQ(big.Kind(), KIND_INT64);
    EXPECT_EQ(big.result.v64, (int64_t{1} << 53) + 1);

    // A null on its own is an error, although it is accepted as the value of a member.
    for (const char* bad : {"null", "{bad", "", "[1,"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(CallBuiltin("json_parse", {bad}).errors, Texts{"JSON parse error"});
    }
    // Nesting deeper than the reader takes is a parse error, not a crash.
    EXPECT_EQ(CallBuiltin("json_parse", {(std::string(100000, '[') + std::string(100000, ']')).c_str()}).errors,
              Texts{"JSON parse error"});
    // A number in place of the text raises an error, while a missing string simply gives
    // undefined.
    EXPECT_EQ(CallBuiltin("json_parse", {3}).errors, Texts{"json_parse : expects a string argument"});
    EXPECT_EQ(CallBuiltin("json_parse", {nullptr}).Kind(), KIND_UNDEFINED);
}

TEST_F(JsonBuiltins, DecodeMakesMapsWithMarkedNestedMapsAndLists)
{
    // The text starts with the three bytes of a UTF-8 byte order mark and a space, both of which
    // the reader must skip.
    const double id =
        CallBuiltin("json_decode", {"\xEF\xBB\xBF { \"a\": {\"b\": [1, {\"c\": \"@i64@20000000000001$i64$\"}]}, "
                                    "\"n\": null, \"t\": true }"})
            .Number();
    ASSERT_GE(id, 0.0);
    const RValue* a = Member(static_cast<int32_t>(id), "a");
    ASSERT_NE(a, nullptr);
    // The entry's value is the id of the nested map, and the bit in its kind tells it from an
    // ordinary number. The test follows such ids from map to map to list.
    EXPECT_NE(a->kind & DS_MARK_MAP, 0u);
    const RValue* b = Member(static_cast<int32_t>(a->val), "b");
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b->kind & DS_MARK_LIST, 0u);
    const CDS_List* list = DsListTable().Get(static_cast<int32_t>(b->val));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Size(), 2);
    EXPECT_NE(list->Get(1)->kind & DS_MARK_MAP, 0u);
    // Nested maps take their slots before their parent.
    EXPECT_LT(a->val, id);
    const RValue* n = Member(static_cast<int32_t>(id), "n");
    ASSERT_NE(n, nullptr);
    // As in json_parse, null is stored as a null pointer value, and true as 1.0.
    EXPECT_EQ(RValue_Kind(*n), KIND_PTR);
    EXPECT_EQ(Member(static_cast<int32_t>(id), "t")->val, 1.0);

    // Thanks to the marks the nested map and list are written out in place; without them there
    // would be only their ids. The large integer also returns to its marked text.
    const std::string encoded = CallBuiltin("json_encode", {id}).Text();
    EXPECT_NE(encoded.find("\"a\": { \"b\": [ 1.0, { \"c\": \"@i64@20000000000001$i64$\" } ] }"), std::string::npos)
        << encoded;
    // An id with no live map gives an empty text.
    EXPECT_EQ(CallBuiltin("json_encode", {12345}).Text(), "");

    // Whole numbers too large for 64 bits become reals here as well, also when negative.
    const double wide =
        CallBuiltin("json_decode", {"{\"big\": 123456789012345678901234567890, \"small\": -99999999999999999999}"})
            .Number();
    ASSERT_GE(wide, 0.0);
    EXPECT_EQ(Member(static_cast<int32_t>(wide), "big")->val, 123456789012345678901234567890.0);
    EXPECT_EQ(Member(static_cast<int32_t>(wide), "small")->val, -99999999999999999999.0);
}

// json_decode gives a map in these cases too: a text that is no object is stored under the key
// "default", as a string or, for a list, as a marked ds_list.
TEST_F(JsonBuiltins, DecodeWrapsWhatIsNoObjectUnderDefault)
{
    struct Case {
        const char* what;
        BuiltinArg text;
        const char* defaultText; // null: a list
    };
    // The number 3 arrives as the text "3.00", with two decimals. Backslashes are plain characters
    // here, so \p and \n in the path are not read as escapes.
    const Case cases[] = {
        {"bare word", "hello", "hello"},
        {"number", 3, "3.00"},
        {"backslashes are kept", "C:\\path\\n", "C:\\path\\n"},
        {"object text that does not parse", "{broken", "{broken"},
        {"list", " [1, 2] ", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double id = CallBuiltin("json_decode", {c.text}).Number();
        ASSERT_GE(id, 0.0);
        const RValue* value = Member(static_cast<int32_t>(id), "default");
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(Member(static_cast<int32_t>(id), "evil"), nullptr);
        if (c.defaultText != nullptr) {
            ASSERT_EQ(RValue_Kind(*value), KIND_STRING);
            EXPECT_STREQ(value->pRefString->m_pText, c.defaultText);
        } else {
            EXPECT_NE(value->kind & DS_MARK_LIST, 0u);
            // Encoding the map gives an object around the list, not the bare list that was
            // decoded.
            EXPECT_EQ(CallBuiltin("json_encode", {id}).Text(), "{ \"default\": [ 1.0, 2.0 ] }");
        }
    }
    // A number of any size has its whole text.
    const double huge = CallBuiltin("json_decode", {1e300}).Number();
    // 1e300 has 301 digits before the point, and ".00" adds three more.
    EXPECT_EQ(std::strlen(Member(static_cast<int32_t>(huge), "default")->pRefString->m_pText), 301u + 3u);

    // Texts that do not parse, and texts whose quotes would end the string under "default" early
    // (they can never add members).
    const double before = CallBuiltin("json_decode", {"{}"}).Number();
    // Set between the quotes of {"default": "..."}, the last text would read as two members,
    // default and evil; it must fail instead. "[1, 2 3]" fails as well, whereas "{broken" above is
    // kept as a string.
    for (const char* bad : {"{\"a\": }", "[1, 2 3]", "{\"a\":", "say \"hi\"", "a\", \"evil\": \"1"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(CallBuiltin("json_decode", {bad}).Number(), -1.0);
    }
    // Map ids are given out in order, so the very next id shows that the failed calls took no
    // slot.
    EXPECT_EQ(CallBuiltin("json_decode", {"{}"}).Number(), before + 1) << "no map was made for them";
    EXPECT_EQ(CallBuiltin("json_decode", {nullptr}).Number(), -1.0);
}

TEST_F(JsonBuiltins, LoadCsvReadsTheExamplesOfRfc4180)
{
    struct Case {
        const char* what;
        std::string text;
        std::vector<Texts> rows;
    };
    // The first two cases differ in the final line break, which must not add an empty row. Quotes
    // around a field are removed, a comma inside them does not split it, and a doubled quote
    // stands for one: "b""bb" is read as b"bb.
    const Case cases[] = {
        {"records on lines", "aaa,bbb,ccc\r\nzzz,yyy,xxx\r\n", {{"aaa", "bbb", "ccc"}, {"zzz", "yyy", "xxx"}}},
        {"no final line break", "aaa,bbb,ccc\r\nzzz,yyy,xxx", {{"aaa", "bbb", "ccc"}, {"zzz", "yyy", "xxx"}}},
        {"header line", "field_name,field_name\r\naaa,bbb\r\n", {{"field_name", "field_name"}, {"aaa", "bbb"}}},
        {"spaces belong to fields", " aaa , b ", {{" aaa ", " b "}}},
        {"quoted fields", "\"aaa\",\"bbb\",\"ccc\"\r\n", {{"aaa", "bbb", "ccc"}}},
        {"comma inside quotes", "\"a,a\",b\r\n", {{"a,a", "b"}}},
        {"doubled quote", "\"aaa\",\"b\"\"bb\",\"ccc\"\r\n", {{"aaa", "b\"bb", "ccc"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The current directory is the game folder, so the bare name is enough to find the file.
        // Each case overwrites it.
        WriteText(areas.game / "table.csv", c.text);
        const double id = CallBuiltin("load_csv", {"table.csv"}).Number();
        ASSERT_GE(id, 0.0);
        int32_t count = 0;
        CDS_Grid** grids = GetDsGridArray(&count);
        // The id is used as an index into the table, so it must lie below the count before the
        // grid is read.
        ASSERT_LT(id, count);
        const CDS_Grid* grid = grids[static_cast<int32_t>(id)];
        // The height is the number of records and the width that of the fields in the first; the
        // rows of each case are equally long.
        ASSERT_EQ(grid->height, static_cast<int32_t>(c.rows.size()));
        ASSERT_EQ(grid->width, static_cast<int32_t>(c.rows[0].size()));
        // Cells lie row by row, so column x of row y is at y * width + x. Each is read as a
        // string, since load_csv makes no numbers of the fields.
        for (int32_t y = 0; y < grid->height; ++y)
            for (int32_t x = 0; x < grid->width; ++x)
                EXPECT_STREQ(grid->cells[y * grid->width + x].pRefString->m_pText, c.rows[y][x].c_str());
    }
    // A missing file and an argument that is no text both give -1; for the second an error is
    // checked too.
    EXPECT_EQ(CallBuiltin("load_csv", {"missing.csv"}).Number(), -1.0);
    BuiltinCall number = CallBuiltin("load_csv", {5});
    EXPECT_EQ(number.Number(), -1.0);
    EXPECT_EQ(number.errors, Texts{"load_csv - parameter should be a filename"});
}
