/*
 * Checks how values turn into text: scalars, arrays that quote their strings, and structs through
 * their toString or as a list of properties. TextOf runs RValue_ToText from an empty buffer, while
 * StructText calls the struct listing directly. Nested texts share one visited set, which is how
 * an array or struct met again inside itself becomes a warning instead of endless recursion. The
 * ValueText fixture switches a global table setting and logs errors for tests that need objects.
 * The last tests cover the growth of the text buffer and string repetition, including its refusal
 * of results that are too long.
 */
#include "CodeTestSupport.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_NativeStruct.h"
#include "Files/Code/Code_Text.h"
#include "support/BuiltinHarness.h"
#include "support/NumericLimits.h"

#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {
RValue ArrayOf(RefDynamicArrayOfRValue* array)
{
    // The value only borrows the array: no reference is counted here, so the array must be held
    // elsewhere, as NewArray does with Keep.
    RValue v = Raw(KIND_ARRAY);
    v.pArray = array;
    return v;
}

// The value's text, from an empty buffer.
std::string TextOf(const RValue& value)
{
    char* block = nullptr;
    char* position = nullptr;
    size_t capacity = 0;
    RValue_ToText(&position, &block, &capacity, &value);
    // The block starts as null and may stay so if nothing is written, and std::string must not be
    // built from null.
    std::string text = block != nullptr ? block : "";
    MemoryManager::Free(block);
    return text;
}

std::string TextOf(double d)
{
    return TextOf(Number(d));
}

// Gives a marker instead of an empty string, so that a value of the wrong kind, or one without
// text, cannot pass where a test expects "".
std::string StringOf(const RValue& v)
{
    return RValue_Kind(v) == KIND_STRING && v.pRefString != nullptr && v.pRefString->m_pText != nullptr
               ? v.pRefString->m_pText
               : "<not a string>";
}

// A value released at the end of the scope.
struct Owned {
    RValue v = Raw(KIND_UNDEFINED);
    Owned() = default;
    explicit Owned(const char* text) { KKSetString(&v, text); }
    // A copy would be a second owner, and both destructors would release the same string.
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { RValue_Free(&v); }
};

void AnswerS(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    KKSetString(result, "S");
}

// A toString that answers no string. The number is not converted: the struct's text is then
// expected to be empty, not "3".
void AnswerNumber(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_Free(result);
    *result = Number(3);
}

// "<" + the text of the object itself + ">": the inner text meets the object again.
void TextOfSelf(RValue* result, CInstance* self, CInstance*, int32_t, RValue*)
{
    // A method gets its object as self, typed as an instance; the cast turns it back into the
    // object so that it can be printed as a value.
    const RValue me = ObjectValue(reinterpret_cast<KKObjectBase*>(self));
    KKSetString(result, ("<" + TextOf(me) + ">").c_str());
}

// Adds many properties to the target while a struct text walks the target's map.
KKObjectBase* g_growTarget = nullptr;
void GrowTarget(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    // If these additions move the map's storage, a walk that kept a pointer into it would go on in
    // freed memory.
    for (int i = 0; i < 64; ++i)
        g_growTarget->AddReal(("grown" + std::to_string(i)).c_str(), i, 7);
    KKSetString(result, "G");
}

// A property getter has another signature than the built-ins above: two objects come before the
// result, and the arguments are an array of pointers.
void PropertyFive(KKObjectBase*, KKObjectBase*, RValue* result, int32_t, RValue**)
{
    RValue_Free(result);
    *result = Number(5);
}

// Saves g_CodeTables before changing it and restores it afterwards, since it is global and the
// setting would otherwise reach later tests. The base class is set up first and torn down last, so
// the change lies wholly within its lifetime.
class ValueText : public CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        m_savedTables = g_CodeTables;
        g_CodeTables.newerBytecode = true;
    }
    void TearDown() override
    {
        g_CodeTables = m_savedTables;
        CollectorTest::TearDown();
    }

    KKObjectBase* NewStruct()
    {
        KKObjectBase* object = Keep(KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT));
        JS_SetupAsObject(object);
        return object;
    }
    // Methods are added with 6 as the last argument, where the plain properties in these tests use
    // 7. The struct text lists them all the same, so a struct with a toString shows that member
    // too.
    void AddMethod(KKObjectBase* object, const char* name, BuiltinFunction function)
    {
        object->AddObject(name, Keep(JS_CreateFunctionObject(function, 0, false)), 6);
    }
    // A struct whose "toString" is the struct text.
    KKObjectBase* TextedStruct()
    {
        KKObjectBase* object = NewStruct();
        AddMethod(object, "toString", KKObjectBase_StructToText);
        return object;
    }
    // Fills a new array by asking for the slot just past the last item each time, which relies on
    // ItemForWrite growing the array. No items leave it empty.
    RefDynamicArrayOfRValue* NewArray(const std::vector<RValue>& items)
    {
        RefDynamicArrayOfRValue* array = Keep(CreateArray());
        for (size_t i = 0; i < items.size(); ++i)
            RValue_Copy(array->ItemForWrite(static_cast<int32_t>(i)), &items[i]);
        return array;
    }
    // Calls the listing itself, not the struct's toString, so it also works for a struct that has
    // none; TextOf would give an empty text there. The object may be null.
    static std::string StructText(KKObjectBase* object)
    {
        Owned result;
        KKObjectBase_StructToText(&result.v, reinterpret_cast<CInstance*>(object), nullptr, 0, nullptr);
        return StringOf(result.v);
    }

    CodeTables m_savedTables;
    ErrorLog m_errors;
};
} // namespace

TEST(ValueTextNumbers, IntegralValuesAsIntegersOthersWithTwoDecimals)
{
    struct Case {
        double d;
        const char* text;
    };
    // A value prints as an integer if it is whole and fits in 64 signed bits: -2^63 does, 2^63
    // does not and gets decimals. -0.0 loses its sign on the way through the integer. 0.125 and
    // 0.375 are exact ties and round to the even digit, 0.12 and 0.38, while 2.675 is stored
    // slightly below its decimal value and gives 2.67.
    const Case cases[] = {
        {3, "3"},
        {2.5, "2.50"},
        {-2.5, "-2.50"},
        {-0.0, "0"},
        {0.125, "0.12"},
        {0.375, "0.38"},
        {2.675, "2.67"},
        {1e15 + 0.5, "1000000000000000.50"},
        {1e18, "1000000000000000000"},
        {-9223372036854775808.0, "-9223372036854775808"},
        {9223372036854775808.0, "9223372036854775808.00"},
        {kNaN, "NaN"},
        {-kNaN, "NaN"},
        {kInf, "inf"},
        {-kInf, "-inf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TextOf(c.d), c.text);
    }
    // 1e300 is no 64-bit integer: every integer digit and two decimals.
    char expected[400];
    std::snprintf(expected, sizeof expected, "%.2f", 1e300);
    EXPECT_EQ(TextOf(1e300), expected);
    // 301 integer digits, the point and two decimals make 304.
    EXPECT_EQ(TextOf(1e300).size(), 304u);
}

TEST(ValueTextNumbers, AgreeWithTheCLibraryOnRandomValues)
{
    // The fixed seed gives the same values on every run, so a failure can be repeated.
    std::mt19937_64 random(20240611);
    char expected[400];
    for (int i = 0; i < 20000; ++i) {
        const uint64_t bits = random();
        double d = std::bit_cast<double>(bits);
        // C libraries differ in how they write NaN, with or without a sign; the fixed cases above
        // cover NaN and the infinities.
        if (!std::isfinite(d))
            continue;
        // The shift leaves 53 bits, which a double holds exactly. Dividing by 2^0 to 2^59 then
        // gives anything from large whole numbers down to fractions below 1/64, which raw random
        // bits would seldom hit.
        if (i % 2 == 0) // values near the integers and near the cents
            d = std::ldexp(static_cast<double>(bits >> 11), -static_cast<int>(random() % 60));
        // The range test comes before the cast to long long, which is undefined for values that do
        // not fit. The upper bound is excluded because 2^63 is one more than the largest long
        // long.
        const bool integral = d >= -9223372036854775808.0 && d < 9223372036854775808.0 && d == std::trunc(d);
        if (integral)
            std::snprintf(expected, sizeof expected, "%lld", static_cast<long long>(d));
        else
            std::snprintf(expected, sizeof expected, "%.2f", d);
        ASSERT_EQ(TextOf(d), expected) << std::hexfloat << d;
    }
}

TEST(ValueTextNumbers, OtherScalarKinds)
{
    struct Case {
        const char* label;
        RValue value;
        const char* text;
    };
    // A bool carries the bits of a double, and anything but zero is true, so 0.25 and NaN both
    // give "1". An int32 is read from the low 32 bits with its sign: 0xFFFFFFFB is -5. Kinds
    // without a text give an empty one, as does a string value without a record, but a null object
    // gives "null".
    const Case cases[] = {
        {"bool 0", Raw(KIND_BOOL, std::bit_cast<int64_t>(0.0)), "0"},
        {"bool 1", Raw(KIND_BOOL, std::bit_cast<int64_t>(1.0)), "1"},
        {"bool 0.25", Raw(KIND_BOOL, std::bit_cast<int64_t>(0.25)), "1"},
        {"bool NaN", Raw(KIND_BOOL, std::bit_cast<int64_t>(kNaN)), "1"},
        {"int32", Raw(KIND_INT32, 0xFFFFFFFB), "-5"},
        {"int64", Raw(KIND_INT64, INT64_MIN), "-9223372036854775808"},
        {"ref", Raw(KIND_REF, 4), "ref 4"},
        {"undefined", Raw(KIND_UNDEFINED), "undefined"},
        {"null ptr", Raw(KIND_PTR), "null"},
        {"vec3", Raw(KIND_VEC3, 7), ""},
        {"accessor", Raw(KIND_ACCESSOR, 7), ""},
        {"null", Raw(KIND_NULL), ""},
        {"iterator", Raw(KIND_ITERATOR), ""},
        {"kind 20", Raw(20), ""},
        {"null string record", Raw(KIND_STRING), ""},
        {"null object", Raw(KIND_OBJECT), "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(TextOf(c.value), c.text);
    }
    // The form of %p depends on the C library, so the expected text is made with the same
    // conversion.
    char pointer[32];
    std::snprintf(pointer, sizeof pointer, "%p", reinterpret_cast<void*>(0x1234));
    EXPECT_EQ(TextOf(Raw(KIND_PTR, 0x1234)), pointer);
    Owned text("plain");
    EXPECT_EQ(TextOf(text.v), "plain");
}

TEST(ValueTextNumbers, NumberTextNeedsNoBlock)
{
    char text[VALUE_NUMBER_TEXT_SIZE];
    const RValue lowest = Number(-1.7976931348623157e308);
    // A sign, 309 digits and ".00" make 313 characters, so the decimals start at index 310.
    EXPECT_EQ(RValue_NumberText(&lowest, text), 313u);
    EXPECT_EQ(text[0], '-');
    EXPECT_EQ(std::string(text).substr(310), ".00");
    // A kind that is no number returns length 0 and still leaves the buffer terminated, so callers
    // can read it either way.
    const RValue array = Raw(KIND_ARRAY);
    EXPECT_EQ(RValue_NumberText(&array, text), 0u);
    EXPECT_STREQ(text, "");
}

TEST_F(ValueText, UnsetIsAnError)
{
    EXPECT_EQ(TextOf(Raw(KIND_UNSET)), "");
    // Comparing the whole list also proves that the error is reported once, not once per step.
    EXPECT_EQ(ErrorLog::Texts(), std::vector<std::string>{"STRING argument is unset"});
}

TEST_F(ValueText, ArraysQuoteTheirStrings)
{
    Owned a("a");
    RefDynamicArrayOfRValue* empty = NewArray({});
    RefDynamicArrayOfRValue* one = NewArray({Number(1)});
    RefDynamicArrayOfRValue* mixed = NewArray({Number(1), Number(2), a.v});
    RefDynamicArrayOfRValue* nested = NewArray({ArrayOf(one), ArrayOf(empty), Number(2.5)});
    EXPECT_EQ(TextOf(ArrayOf(mixed)), "[ 1,2,\"a\" ]");
    // Items follow the same rules as values alone, so 2.5 gives 2.50. The empty array keeps both
    // the space after its opening bracket and the one before its closing bracket.
    EXPECT_EQ(TextOf(ArrayOf(nested)), "[ [ 1 ],[  ],2.50 ]");
    EXPECT_EQ(TextOf(ArrayOf(empty)), "[  ]");
    // The same string alone is not quoted.
    EXPECT_EQ(TextOf(a.v), "a");
    // An array value without an array reads as one found again.
    EXPECT_EQ(TextOf(Raw(KIND_ARRAY)), "\"Warning: recursive array found\"");
    EXPECT_TRUE(ErrorLog::Texts().empty());
}

TEST_F(ValueText, ArrayThatHoldsItself)
{
    RefDynamicArrayOfRValue* array = NewArray({Number(1)});
    const RValue self = ArrayOf(array);
    // Slot 1 now refers to the array that contains it. Printing marks the array before its items,
    // so the inner meeting writes the warning, quotes included, and the text still ends normally.
    RValue_Copy(array->ItemForWrite(1), &self);
    EXPECT_EQ(TextOf(self), "[ 1,\"Warning: recursive array found\" ]");
    // An array met twice side by side is no cycle.
    RefDynamicArrayOfRValue* shared = NewArray({Number(7)});
    // This needs the array's mark to be removed once its text is done; a mark left behind would
    // turn the second [ 7 ] into the warning.
    RefDynamicArrayOfRValue* twice = NewArray({ArrayOf(shared), ArrayOf(shared)});
    EXPECT_EQ(TextOf(ArrayOf(twice)), "[ [ 7 ],[ 7 ] ]");
}

TEST_F(ValueText, StructsGiveTheTextOfTheirToString)
{
    KKObjectBase* named = NewStruct();
    AddMethod(named, "toString", AnswerS);
    KKObjectBase* numberAnswer = NewStruct();
    AddMethod(numberAnswer, "toString", AnswerNumber);
    KKObjectBase* notCallable = NewStruct();
    // The name is found but holds a number, so there is nothing to call; the text is empty, not
    // "4".
    notCallable->AddReal("toString", 4, 7);
    KKObjectBase* none = NewStruct();
    KKObjectBase* selfish = NewStruct();
    AddMethod(selfish, "toString", TextOfSelf);
    struct Case {
        const char* label;
        RValue value;
        const char* text;
    };
    RefDynamicArrayOfRValue* holder = NewArray({ObjectValue(named)});
    // In the last case the outer text marks the struct and calls its toString, which prints the
    // same struct again. That inner text finds the mark and gives only the warning, which the
    // method then wraps in < and >.
    const Case cases[] = {
        {"toString", ObjectValue(named), "S"},
        {"inside an array, unquoted", ArrayOf(holder), "[ S ]"},
        {"toString answers a number", ObjectValue(numberAnswer), ""},
        {"toString not callable", ObjectValue(notCallable), ""},
        {"no toString", ObjectValue(none), ""},
        {"toString meets its own struct", ObjectValue(selfish), "<\"Warning: recursive struct found\">"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(TextOf(c.value), c.text);
    }
    EXPECT_TRUE(ErrorLog::Texts().empty());
}

TEST_F(ValueText, StructTextListsTheSetPropertiesAlongThePrototypes)
{
    KKObjectBase* object = NewStruct();
    object->AddReal("a", 1, 7);
    const RValue undefined = Raw(KIND_UNDEFINED);
    object->Add("b", &undefined, 7);
    const std::string text = StructText(object);
    // The order within one struct is that of its map, so both orders are accepted. An undefined
    // property is listed, unlike an unset one.
    EXPECT_TRUE(text == "{ a : 1, b : undefined }" || text == "{ b : undefined, a : 1 }") << text;

    // An unset property is skipped; a prototype's properties follow after one separator.
    KKObjectBase* prototype = NewStruct();
    prototype->AddReal("p", 2, 7);
    KKObjectBase* child = NewStruct();
    child->m_pPrototype = prototype;
    // The child has no properties of its own, so the prototype's first one must come without a
    // leading separator.
    EXPECT_EQ(StructText(child), "{ p : 2 }");
    child->AddString("s", "x", 7);
    EXPECT_EQ(StructText(child), "{ s : \"x\", p : 2 }");
    child->AddReal("gone", 1, 7);
    RValue* gone = child->FindProperty("gone");
    ASSERT_NE(gone, nullptr);
    // Overwriting the kind keeps the entry in the map, so the walk still meets it and must skip it
    // without writing a name or a second comma.
    gone->kind = KIND_UNSET;
    EXPECT_EQ(StructText(child), "{ s : \"x\", p : 2 }");

    EXPECT_EQ(StructText(NewStruct()), "{  }");
    // No object at all reads as a struct without properties.
    EXPECT_EQ(StructText(nullptr), "{  }");
}

TEST_F(ValueText, StructTextReadsPropertiesAndStopsAtCycles)
{
    // A native "Property" member gives its getter's value.
    KKObjectBase* native = NewStruct();
    Owned property;
    CreatePropertyObject(&property.v, native, PropertyFive, nullptr);
    native->Add("n", &property.v, 7);
    EXPECT_EQ(StructText(native), "{ n : 5 }");

    // A struct that holds itself, printed through its own toString.
    KKObjectBase* loop = TextedStruct();
    loop->AddObject("me", loop, 7);
    loop->AddReal("k", 1, 7);
    // Going through TextOf marks the struct before its toString lists it, so "me" is already a
    // repeat on the first level. The order of the members is open, hence the separate searches.
    const std::string text = TextOf(ObjectValue(loop));
    EXPECT_NE(text.find("me : \"Warning: recursive struct found\""), std::string::npos) << text;
    EXPECT_NE(text.find("k : 1"), std::string::npos) << text;
    EXPECT_NE(text.find("toString : "), std::string::npos) << text;

    // Members that are arrays and structs nest.
    KKObjectBase* inner = TextedStruct();
    // The inner struct needs its toString, since as a member it is printed as a value and would
    // otherwise give an empty text. The outer one is listed directly and needs none.
    inner->AddReal("z", 0.5, 7);
    KKObjectBase* outer = NewStruct();
    outer->AddObject("in", inner, 7);
    const std::string nested = StructText(outer);
    // With position 0, rfind can match only at the very start, so this tests the prefix.
    EXPECT_EQ(nested.rfind("{ in : { ", 0), 0u) << nested;
    EXPECT_NE(nested.find("z : 0.50"), std::string::npos) << nested;
    EXPECT_TRUE(ErrorLog::Texts().empty());
}

TEST_F(ValueText, StructTextSurvivesAMemberThatGrowsTheStruct)
{
    KKObjectBase* outer = NewStruct();
    KKObjectBase* member = NewStruct();
    AddMethod(member, "toString", GrowTarget);
    outer->AddObject("m", member, 7);
    g_growTarget = outer;
    const std::string text = StructText(outer);
    // Cleared so that the global does not keep pointing at an object that belongs to this test.
    g_growTarget = nullptr;
    EXPECT_NE(text.find("m : G"), std::string::npos) << text;
    // The last of the 64 additions is there, so the whole growth took place during the walk.
    // Whether the text also lists the new properties is left open.
    EXPECT_NE(outer->FindProperty("grown63"), nullptr);
}

TEST_F(ValueText, VisitedSetKeepsAddressOrder)
{
    // Far from any address the allocator hands out, so that no value printed meanwhile collides.
    std::vector<const void*> pointers;
    for (uintptr_t p :
         {0x9000u, 0x3000u, 0x5000u, 0x1000u, 0x7000u, 0x2000u, 0x8000u, 0x4000u, 0x6000u, 0xA000u, 0xB000u, 0x0800u})
        pointers.push_back(reinterpret_cast<const void*>(p));
    // Each index is the place the pointer took when it was added; later, lower addresses shift it.
    // Only the last one is therefore still valid after the loop.
    std::vector<int32_t> indices;
    for (const void* p : pointers)
        indices.push_back(ToTextVisited_Add(p));
    // Twelve entries (past the first ten) in address order: 0x0800 first, 0xB000 last.
    EXPECT_EQ(indices.back(), 0);
    for (const void* p : pointers)
        EXPECT_TRUE(ToTextVisited_Contains(p));
    // This address lies between two entries, 0x2000 and 0x3000, so the search has to end inside
    // the set rather than at either end.
    EXPECT_FALSE(ToTextVisited_Contains(reinterpret_cast<const void*>(0x2800)));

    std::vector<std::string> console;
    {
        BuiltinCapture capture(nullptr, &console);
        // Index 3 holds 0x3000, as 0x0800, 0x1000 and 0x2000 come before it. Index and pointer
        // disagree, so the call prints its message and removes nothing.
        ToTextVisited_Remove(3, reinterpret_cast<const void*>(0x1000));
    }
    EXPECT_EQ(console, std::vector<std::string>{"This should not happen"});
    EXPECT_TRUE(ToTextVisited_Contains(reinterpret_cast<const void*>(0x1000)));
    // Removal from the highest down leaves an empty set.
    for (uintptr_t p = 0xB000; p >= 0x1000; p -= 0x1000)
        ToTextVisited_Remove(static_cast<int32_t>(p / 0x1000), reinterpret_cast<const void*>(p));
    // In the loop above, p / 0x1000 is the index of p, because 0x0800 is the only entry below
    // 0x1000: 0xB000 sits at 11. Going from the top down keeps the lower indices unchanged. 0x0800
    // is left at index 0.
    ToTextVisited_Remove(0, reinterpret_cast<const void*>(0x0800));
    for (const void* p : pointers)
        EXPECT_FALSE(ToTextVisited_Contains(p));
}

TEST(TextBuffer, GrowsToTwiceOrToTheNeed)
{
    size_t capacity = 4;
    char* block = static_cast<char*>(MemoryManager::Alloc(capacity, __FILE__, __LINE__, false));
    block[0] = '\0';
    char* position = block;
    // Used 1 for the terminator, and 1 + 2 + 1 = 4 just fits, so the block does not grow. The
    // result is the number of characters added.
    EXPECT_EQ(TextBuffer_Append(&position, &block, &capacity, "ab"), 2u);
    EXPECT_EQ(capacity, 4u);
    // Used 3 of 4 (the terminator counted); 6 more need 3 + 6 + 1 = 10, more than twice 4.
    EXPECT_EQ(TextBuffer_Append(&position, &block, &capacity, "cdefgh"), 6u);
    EXPECT_EQ(capacity, 10u);
    // Used 9 of 10; 2 more: twice the capacity wins.
    TextBuffer_Append(&position, &block, &capacity, "ij");
    // The need was 9 + 2 + 1 = 12, less than 2 * 10.
    EXPECT_EQ(capacity, 20u);
    EXPECT_STREQ(block, "abcdefghij");
    // Growing may move the block, so position has to be carried over to the new one. It points at
    // the terminator, where the next append starts.
    EXPECT_EQ(position, block + 10);
    EXPECT_EQ(*position, '\0');
    MemoryManager::Free(block);
}

TEST(StringRepeat, RepeatsTheTextOfTheSecondValue)
{
    struct Case {
        const char* label;
        RValue count;
        const char* text; // null: the second value is the number 1
        const char* result;
    };
    const Case cases[] = {
        {"three", Number(3), "ab", "ababab"},     {"zero", Number(0), "ab", ""},
        {"negative", Number(-1), "ab", ""},       {"fraction", Number(2.9), "x", "xx"},
        {"not a string", Number(4), nullptr, ""}, {"empty text", Number(1000000), "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // One value is both input and output: it holds the count before the call and the repeated
        // string after it. The fraction is cut off, so 2.9 repeats twice.
        RValue result = c.count;
        Owned text;
        if (c.text != nullptr)
            KKSetString(&text.v, c.text);
        else
            text.v = Number(1);
        KKStringRepeat(&result, &text.v);
        EXPECT_EQ(StringOf(result), c.result);
        RValue_Free(&result);
    }
    // The count may come as text.
    Owned count("2");
    Owned text("ab");
    KKStringRepeat(&count.v, &text.v);
    EXPECT_EQ(StringOf(count.v), "abab");
}

TEST(StringRepeat, RefusesResultsPastTheStringLimit)
{
    std::vector<std::string> errors;
    Owned count;
    count.v = Number(1 << 30);
    Owned text("ab");
    {
        BuiltinCapture capture(&errors, nullptr);
        KKStringRepeat(&count.v, &text.v);
    }
    EXPECT_EQ(StringOf(count.v), "");
    // 2^30 times two bytes is 2^31, one more than a signed 32-bit integer holds, and the message
    // must show it as a positive number. The count still becomes a string, an empty one, since
    // StringOf would otherwise give its marker.
    EXPECT_EQ(errors, std::vector<std::string>{"string repeat result of 2147483648 bytes is too long"});
}
