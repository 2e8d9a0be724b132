/*
 * Checks how the builtins are registered, without calling them. A fixed list of names gives the
 * expected order, and the first test walks it to show that the registry indices rise along the
 * list and form one unbroken block. The second test compares declared argument counts and shows
 * that two spellings of a name share one implementation under separate indices. Both look names up
 * through Function_Find, after EnsureMathFunctions has run.
 */
#include "Function_Math_Fixture.h"
#include "support/BuiltinHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// The family's names in the order that fixes their registry indices.
const char* const kFamilyOrder[] = {
    "is_bool",
    "is_real",
    "is_numeric",
    "is_string",
    "is_array",
    "is_undefined",
    "is_int32",
    "is_int64",
    "is_ptr",
    "is_vec3",
    "is_vec4",
    "is_matrix",
    "is_struct",
    "kkAsm",
    "method",
    "method_get_index",
    "method_get_self",
    "is_method",
    "is_nan",
    "is_infinity",
    "typeof",
    "instanceof",
    "array_length",
    "array_length_1d",
    "array_length_2d",
    "array_height_2d",
    "array_get",
    "array_set",
    "array_set_pre",
    "array_set_post",
    "array_get_2D",
    "array_set_2D",
    "array_set_2D_pre",
    "array_set_2D_post",
    "array_equals",
    "array_create",
    "array_copy",
    "array_resize",
    "array_push",
    "array_pop",
    "array_insert",
    "array_delete",
    "array_sort",
    "@@array_set_owner@@",
    "random",
    "random_range",
    "irandom",
    "irandom_range",
    "random_set_seed",
    "random_get_seed",
    "randomize",
    "randomise",
    "abs",
    "round",
    "floor",
    "ceil",
    "sign",
    "frac",
    "sqrt",
    "sqr",
    "exp",
    "ln",
    "log2",
    "log10",
    "sin",
    "cos",
    "tan",
    "arcsin",
    "arccos",
    "arctan",
    "arctan2",
    "dsin",
    "dcos",
    "dtan",
    "darcsin",
    "darccos",
    "darctan",
    "darctan2",
    "degtorad",
    "radtodeg",
    "power",
    "logn",
    "min",
    "max",
    "mean",
    "median",
    "choose",
    "clamp",
    "lerp",
    "real",
    "bool",
    "string",
    "int64",
    "ptr",
    "string_format",
    "chr",
    "ansi_char",
    "ord",
    "string_length",
    "string_pos",
    "string_pos_ext",
    "string_last_pos",
    "string_last_pos_ext",
    "string_copy",
    "string_char_at",
    "string_ord_at",
    "string_byte_length",
    "string_byte_at",
    "string_set_byte_at",
    "string_delete",
    "string_insert",
    "string_lower",
    "string_upper",
    "string_repeat",
    "string_letters",
    "string_digits",
    "string_lettersdigits",
    "string_replace",
    "string_replace_all",
    "string_count",
    "string_hash_to_newline",
    "point_distance",
    "point_direction",
    "lengthdir_x",
    "lengthdir_y",
    "point_distance_3d",
    "dot_product",
    "dot_product_normalised",
    "dot_product_normalized",
    "dot_product_3d",
    "dot_product_3d_normalised",
    "dot_product_3d_normalized",
    "math_set_epsilon",
    "math_get_epsilon",
    "angle_difference",
    "weak_ref_create",
    "weak_ref_alive",
    "weak_ref_any_alive",
};

// The test needs no fixed starting index: it compares the indices with each other, so functions
// registered before or after the family do not disturb it.
TEST(MathRegistry, NamesTakeTheirIndicesInTheFamilyOrder)
{
    EnsureMathFunctions();
    // Starts below index 0, so the first name found passes the comparison whatever its index.
    int32_t previous = -1;
    int32_t first = -1;
    int32_t found = 0;
    for (const char* name : kFamilyOrder) {
        SCOPED_TRACE(name);
        int32_t id = -1;
        // A name that is not found is passed over and not counted. The order and block checks then
        // apply to the names that are present.
        if (!Function_Find(name, &id))
            continue;
        // Strictly greater, so two names with the same index fail as well as two in the wrong
        // order.
        EXPECT_GT(id, previous);
        previous = id;
        // Keeps the index of the first name found; -1 means none has been found yet.
        first = first < 0 ? id : first;
        ++found;
    }
    int32_t head = -1;
    int32_t tail = -1;
    // The loop forgives absent names, so both ends of the family are required here. Without them,
    // the block check below could pass on a shortened list.
    ASSERT_TRUE(Function_Find("is_bool", &head) && Function_Find("weak_ref_any_alive", &tail));
    EXPECT_EQ(first, head);
    EXPECT_EQ(previous, tail);
    // Indices 100, 101 and 102 give 102 - 100 + 1 = 3 for three names found. If a function from
    // outside the list held 101, the span would still be 3 but only two names would count, and the
    // test would fail.
    EXPECT_EQ(previous - first + 1, found) << "nothing else is registered between the family's names";
}

TEST(MathRegistry, ArgumentCountsAndAliases)
{
    EnsureMathFunctions();
    // A count of -1 marks a function that takes a varying number of arguments, such as min or
    // choose; the others state an exact number. The rows are a sample of the family.
    const struct {
        const char* name;
        int32_t count;
    } rows[] = {
        {"is_struct", 1},
        {"kkAsm", 1},
        {"method", 2},
        {"method_get_index", 1},
        {"typeof", 1},
        {"instanceof", 1},
        {"random_range", 2},
        {"irandom_range", 2},
        {"random_get_seed", 0},
        {"randomise", 0},
        {"arctan2", 2},
        {"darctan2", 2},
        {"power", 2},
        {"logn", 2},
        {"min", -1},
        {"max", -1},
        {"mean", -1},
        {"median", -1},
        {"choose", -1},
        {"clamp", 3},
        {"lerp", 3},
        {"point_distance", 4},
        {"point_distance_3d", 6},
        {"dot_product_3d_normalized", 6},
        {"lengthdir_y", 2},
        {"math_get_epsilon", 0},
        {"angle_difference", 2},
        {"weak_ref_create", 1},
        {"weak_ref_any_alive", -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        int32_t id = -1;
        // Stops the test when the name is absent, since id would still be -1 and the count lookup
        // below needs a real index.
        ASSERT_TRUE(Function_Find(row.name, &id));
        EXPECT_EQ(Function_GetArgCount(id), row.count);
    }
    // Each pair holds the two spellings of one function, and both must be registered.
    const std::pair<const char*, const char*> aliases[] = {
        {"randomize", "randomise"},
        {"dot_product_normalised", "dot_product_normalized"},
        {"dot_product_3d_normalised", "dot_product_3d_normalized"},
    };
    for (const auto& [a, b] : aliases) {
        SCOPED_TRACE(a);
        int32_t ia = -1;
        int32_t ib = -1;
        ASSERT_TRUE(Function_Find(a, &ia) && Function_Find(b, &ib));
        BuiltinFunction fa = nullptr;
        BuiltinFunction fb = nullptr;
        // Only the function pointer is wanted, so the other two outputs are passed as null.
        Function_Get(ia, nullptr, &fa, nullptr);
        Function_Get(ib, nullptr, &fb, nullptr);
        EXPECT_EQ(fa, fb);
        // Without this check, two lookups that led to the same entry would make the pointer
        // comparison above pass trivially.
        EXPECT_NE(ia, ib);
    }
}
} // namespace
