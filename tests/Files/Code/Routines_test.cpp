/*
 * Checks the runtime's helper routines: parsing text into bools and numbers, filling RValues with
 * strings, structs and script references, building RefString records, and small C-style helpers
 * for length, integer formatting, debug output and freeing. Tests that can raise script errors or
 * need collector state use RoutinesTest, whose ErrorLog collects the error texts; the plain ones
 * use TEST alone. Much of the work is about ownership, so tests hold an extra reference or the old
 * record pointer to see whether a routine released what a value held before.
 */
#include "CodeTestSupport.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_ScriptRef.h"
#include "Files/Code/Code_String.h"
#include "Files/Code/VM_Routines.h"
#include "Files/Code/VM_Routines_Parse.h"
#include "Platform/MemoryManager.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {
// Starts from an undefined value because KKSetString releases whatever the value held, so an
// uninitialised one would be read as content. The caller has to release the returned reference.
RValue StringValue(const char* text)
{
    RValue v = Undefined();
    KKSetString(&v, text);
    return v;
}

class RoutinesTest : public CollectorTest {
protected:
    static std::vector<std::string>& Errors() { return ErrorLog::Texts(); }
    ErrorLog m_errors;
};

std::string g_debugText;
// Appends instead of assigning, so text that arrives in several pieces is still compared as a
// whole. A test clears g_debugText before each print.
void CaptureDebugText(const char* text)
{
    g_debugText += text;
}
} // namespace

TEST_F(RoutinesTest, ParseBool)
{
    struct Case {
        const char* text;
        bool value;
        bool failed;
    };
    // Numbers count as true only above 0.5, so 0.6 is true while 0.5 and -3 are false. Numeric
    // text may have leading spaces and trailing characters, as " 2x" shows, but the words must
    // match completely apart from case, so "true " fails.
    const Case cases[] = {
        {"TRUE", true, false}, {"true", true, false},  {"False", false, false}, {"0.6", true, false},
        {"0.5", false, false}, {" 2x", true, false},   {"-3", false, false},    {"yes", false, true},
        {"", false, true},     {"true ", false, true}, {nullptr, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
        Errors().clear();
        bool failed = false;
        EXPECT_EQ(VM_ParseBool(c.text, true, &failed), c.value);
        EXPECT_EQ(failed, c.failed);
        if (c.failed) {
            ASSERT_EQ(Errors().size(), 1u);
            EXPECT_EQ(Errors()[0],
                      "unable to convert string \"" + std::string(c.text != nullptr ? c.text : "") + "\" to bool");
        } else {
            EXPECT_TRUE(Errors().empty());
        }
        // Starts as the opposite of the expected value. A successful try must flip it, and a
        // failed one must leave it as it was.
        bool tried = !c.value;
        EXPECT_EQ(KKTryParseBool(c.text, &tried), !c.failed);
        EXPECT_EQ(tried, c.failed ? !c.value : c.value) << "a failed try leaves the output alone";
    }
}

TEST_F(RoutinesTest, ParseRealAndInt64)
{
    bool failed = false;
    EXPECT_EQ(VM_ParseReal("12abc", true, &failed), 12.0);
    EXPECT_EQ(VM_ParseReal("  -2.5e1", true, &failed), -25.0);
    // This is 2^53 + 1, which a double cannot hold: going through one would give 9007199254740992.
    // Integer text must therefore be parsed as an integer.
    EXPECT_EQ(VM_ParseInt64("9007199254740993", true, &failed), 9007199254740993LL);
    // The fraction is cut off towards zero, and a number too large for 64 bits is clamped to
    // INT64_MAX. Neither counts as a failure.
    EXPECT_EQ(VM_ParseInt64("-12.9", true, &failed), -12);
    EXPECT_EQ(VM_ParseInt64("99999999999999999999", true, &failed), INT64_MAX);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(Errors().empty());

    EXPECT_EQ(VM_ParseReal("abc", true, &failed), 0.0);
    EXPECT_TRUE(failed);
    // Reset by hand, so that the next check proves that this call set the flag.
    failed = false;
    EXPECT_EQ(VM_ParseInt64("x1", true, &failed), 0);
    EXPECT_TRUE(failed);
    failed = false;
    EXPECT_EQ(VM_ParseReal("", false, &failed), 0.0) << "without report no error is raised";
    EXPECT_TRUE(failed);
    // Both the text and the failure pointer may be null. The error then shows an empty string.
    EXPECT_EQ(VM_ParseInt64(nullptr, true, nullptr), 0);
    // Four calls failed, but the one with reporting turned off added no message.
    ASSERT_EQ(Errors().size(), 3u);
    EXPECT_EQ(Errors()[0], "unable to convert string \"abc\" to float");
    EXPECT_EQ(Errors()[1], "unable to convert string \"x1\" to int64");
    EXPECT_EQ(Errors()[2], "unable to convert string \"\" to int64");
}

TEST_F(RoutinesTest, TryParseNumbers)
{
    int32_t i32 = -1;
    EXPECT_TRUE(KKTryParseInt32(" 42", &i32));
    EXPECT_EQ(i32, 42);
    EXPECT_TRUE(KKTryParseInt32("-7kg", &i32));
    EXPECT_EQ(i32, -7);
    // Values out of range are clamped to the nearest int32 limit and still count as parsed.
    EXPECT_TRUE(KKTryParseInt32("99999999999", &i32));
    EXPECT_EQ(i32, INT32_MAX);
    EXPECT_TRUE(KKTryParseInt32("-99999999999", &i32));
    EXPECT_EQ(i32, INT32_MIN);
    // A known value shows that the three failing calls below leave the output alone.
    i32 = 5;
    EXPECT_FALSE(KKTryParseInt32("", &i32));
    EXPECT_FALSE(KKTryParseInt32("x", &i32));
    EXPECT_FALSE(KKTryParseInt32(nullptr, &i32));
    EXPECT_EQ(i32, 5);

    int64_t i64 = 0;
    EXPECT_TRUE(KKTryParseInt64("-9223372036854775808", &i64));
    EXPECT_EQ(i64, INT64_MIN);
    i64 = 3;
    EXPECT_FALSE(KKTryParseInt64("--1", &i64));
    EXPECT_EQ(i64, 3);

    double real = 0.0;
    EXPECT_TRUE(KKTryParseReal("0.125rest", &real));
    EXPECT_EQ(real, 0.125);
    EXPECT_TRUE(KKTryParseReal("inf", &real));
    EXPECT_TRUE(std::isinf(real));
    real = 2.0;
    EXPECT_FALSE(KKTryParseReal(".", &real));
    EXPECT_EQ(real, 2.0);
    EXPECT_TRUE(Errors().empty()) << "the try forms never report";
}

TEST_F(RoutinesTest, SetStringDropsAnArrayReference)
{
    RefDynamicArrayOfRValue* array = CreateArray();
    RValue a = Undefined();
    a.pArray = array;
    a.kind = KIND_ARRAY;
    RValue b = Undefined();
    RValue_Copy(&b, &a);
    // One reference from CreateArray and one from the copy in b. Overwriting b must drop the
    // second, or the array would never be released.
    ASSERT_EQ(array->GetRefCount(), 2u);
    KKSetString(&b, "now a string");
    EXPECT_EQ(array->GetRefCount(), 1u);
    ASSERT_EQ(RValue_Kind(b), uint32_t(KIND_STRING));
    EXPECT_STREQ(b.pRefString->m_pText, "now a string");
    RValue_Free(&b);
    KKObjectBase::FreeObject(array, false);
}

// KKCreateString treats the value as blank and overwrites it without a release. A caller whose
// value still holds a string has to release it first, which is why the test keeps old and releases
// it itself.
TEST_F(RoutinesTest, CreateStringKeepsTheOldContent)
{
    RValue v = StringValue("old");
    RefString* old = v.pRefString;
    KKCreateString(&v, "new");
    EXPECT_EQ(old->m_refCount, 1u) << "not released";
    ASSERT_EQ(RValue_Kind(v), uint32_t(KIND_STRING));
    EXPECT_EQ(v.flags, 0u);
    EXPECT_STREQ(v.pRefString->m_pText, "new");
    EXPECT_EQ(v.pRefString->m_length, 3u);
    EXPECT_EQ(v.pRefString->m_refCount, 1u);
    RValue_Free(&v);
    old->Release();

    // Null text still produces a record, with a null text pointer and length 0. The value was
    // freed just before, since this call would not do it.
    KKCreateString(&v, nullptr);
    EXPECT_EQ(v.pRefString->m_pText, nullptr);
    EXPECT_EQ(v.pRefString->m_length, 0u);
    RValue_Free(&v);
}

TEST_F(RoutinesTest, SetStringRecordCopiesTheText)
{
    const uint32_t blocks = MemoryManager::HeapBlockCount();
    RefString record("built-in");
    RValue v = StringValue("previous");
    RefString* previous = v.pRefString;
    // The extra reference keeps the record readable after the value lets go of it: the count goes
    // from 2 to 1.
    previous->Inc();
    KKSetStringRecord(&v, &record);
    EXPECT_EQ(previous->m_refCount, 1u);
    previous->Release();
    ASSERT_EQ(RValue_Kind(v), uint32_t(KIND_STRING));
    EXPECT_NE(v.pRefString, &record);
    EXPECT_NE(v.pRefString->m_pText, record.m_pText) << "each record owns its text";
    EXPECT_STREQ(v.pRefString->m_pText, "built-in");
    EXPECT_EQ(v.pRefString->m_length, 8u);
    EXPECT_EQ(v.pRefString->m_refCount, 1u);

    // The value's own record.
    KKSetStringRecord(&v, v.pRefString);
    // Passing the value's own record is the delicate case, because releasing the old content
    // before copying would destroy the text being copied.
    EXPECT_STREQ(v.pRefString->m_pText, "built-in");
    RValue_Free(&v);
    // The record lives on the stack but its text is a heap block, so the text is freed by hand.
    // The block count was taken before the record was built and must match again.
    MemoryManager::Free(const_cast<char*>(record.m_pText));
    record.m_pText = nullptr;
    EXPECT_EQ(MemoryManager::HeapBlockCount(), blocks);
}

TEST_F(RoutinesTest, InitRecords)
{
    RefString* record = new RefString(nullptr);
    // Length 5 gives a zeroed buffer of at least 6 bytes. The two copies below fill bytes 0 to 4,
    // and byte 5 is already the terminator.
    char* buffer = RefString_InitLength(record, 5);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(record->m_pText, buffer);
    EXPECT_EQ(record->m_length, 5u);
    EXPECT_EQ(record->m_refCount, 1u);
    for (int i = 0; i <= 5; ++i)
        EXPECT_EQ(buffer[i], '\0');
    std::memcpy(buffer, "ab", 2);
    std::memcpy(buffer + 2, "cde", 3);
    EXPECT_STREQ(record->m_pText, "abcde");
    EXPECT_GE(MemoryManager::GetSize(buffer), 6u);
    record->Release();

    const char* source = "copied";
    record = new RefString(nullptr);
    RefString_InitCopy(record, source);
    EXPECT_NE(record->m_pText, source);
    EXPECT_STREQ(record->m_pText, "copied");
    EXPECT_EQ(record->m_length, 6u);
    EXPECT_EQ(record->m_refCount, 1u);
    record->Release();

    record = new RefString(nullptr);
    // A null source gives an empty record with no text buffer, matching KKCreateString.
    RefString_InitCopy(record, nullptr);
    EXPECT_EQ(record->m_pText, nullptr);
    EXPECT_EQ(record->m_length, 0u);
    record->Release();
}

TEST(Routines, StrNLen)
{
    // Has no terminator, so only the limit stops the scan. With a limit of 0 nothing may be read
    // at all.
    const char eight[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    EXPECT_EQ(StrNLen(eight, 8), 8u);
    EXPECT_EQ(StrNLen("abc\0def", 8), 3u);
    EXPECT_EQ(StrNLen(eight, 0), 0u);
    EXPECT_EQ(StrNLen(nullptr, 4), 0u);
}

TEST(Routines, Itoa)
{
    struct Case {
        int32_t value;
        int32_t radix;
        const char* text;
    };
    // Only radix 10 writes a minus sign; in other radixes a negative value is shown as its
    // unsigned 32-bit pattern, so -1 in radix 16 is ffffffff. Radixes 1 and 37 lie outside 2 to 36
    // and give an empty string.
    const Case cases[] = {
        {0, 10, "0"},
        {255, 16, "ff"},
        {-5, 10, "-5"},
        {-1, 16, "ffffffff"},
        {-1, 2, "11111111111111111111111111111111"},
        {INT32_MIN, 10, "-2147483648"},
        {INT32_MAX, 10, "2147483647"},
        {35, 36, "z"},
        {8, 8, "10"},
        {7, 1, ""},
        {7, 37, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " radix " + std::to_string(c.radix));
        // The longest result is 32 binary digits plus the terminator. Filling the buffer with 'x'
        // exposes a missing terminator.
        char buffer[33];
        std::memset(buffer, 'x', sizeof(buffer));
        EXPECT_EQ(KKItoa(c.value, buffer, c.radix), buffer);
        EXPECT_STREQ(buffer, c.text);
    }
}

TEST(Routines, DebugPrintfWritesTheTextAsIs)
{
    ConsoleSettings saved = g_ConsoleSettings;
    g_ConsoleSettings.forwardToDebugger = CaptureDebugText;
    g_debugText.clear();
    testing::internal::CaptureStdout();
    // The argument itself contains format directives. If the result were used as a format again,
    // they would be expanded with arguments that do not exist.
    KKDebugPrintf("%d%s", 100, "%d%s\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "100%d%s\n") << "the formatted text is not a format again";
    EXPECT_EQ(g_debugText, "100%d%s\n");

    g_debugText.clear();
    const std::string longText(2000, 'q');
    testing::internal::CaptureStdout();
    KKDebugPrintf("%s", longText.c_str());
    testing::internal::GetCapturedStdout();
    // Output is cut at 1023 characters, so 2000 letters lose their last 977.
    EXPECT_EQ(g_debugText, std::string(1023, 'q'));
    g_ConsoleSettings = saved;
}

TEST(Routines, FreePtrFreesATrackedBlock)
{
    const uint32_t blocks = MemoryManager::HeapBlockCount();
    void* block = MemoryManager::Alloc(4096, __FILE__, __LINE__, false);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(MemoryManager::HeapBlockCount(), blocks + 1);
    KKFreePtr(block);
    EXPECT_EQ(MemoryManager::HeapBlockCount(), blocks);
    KKFreePtr(nullptr);
}

// RValue_CopyNew writes to its destination as if it were blank: it takes a reference to the new
// content but never releases the old. The caller has to deal with what was there before.
TEST_F(RoutinesTest, CopyNewTakesReferencesWithoutReleasing)
{
    RValue text = StringValue("kept");
    RValue destination = StringValue("not released");
    RefString* old = destination.pRefString;
    RValue_CopyNew(&destination, &text);
    EXPECT_EQ(old->m_refCount, 1u);
    old->Release();
    EXPECT_EQ(destination.pRefString, text.pRefString);
    EXPECT_EQ(text.pRefString->m_refCount, 2u);
    RValue_Free(&destination);

    g_CurrentArrayOwner = 6;
    RefDynamicArrayOfRValue* array = CreateArray();
    array->m_generation = 0;
    KKObjectBase* container = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    container->m_generation = 4;
    RValue a = Undefined();
    a.pArray = array;
    a.kind = KIND_ARRAY;
    a.flags = RVALUE_FLAG_WRITABLE;
    // The copy has no container argument, so the barrier uses the object on top of the context
    // stack. The container is older than the array, which makes the barrier record the array.
    PushContextStack(container);
    RValue_CopyNew(&destination, &a);
    PopContextStack(1);
    EXPECT_EQ(destination.pArray, array);
    EXPECT_EQ(destination.flags, RVALUE_FLAG_WRITABLE);
    EXPECT_EQ(array->GetRefCount(), 2u);
    EXPECT_EQ(array->GetOwner(), 6);
    EXPECT_TRUE(InGenerationSet(0, array)) << "the barrier ran with the context-stack top";

    RValue number = Number(2.5);
    // Overwrites the array reference without dropping it. The array is therefore freed directly
    // below instead of through its count.
    RValue_CopyNew(&destination, &number);
    EXPECT_EQ(destination.kind, uint32_t(KIND_NUMBER));
    EXPECT_EQ(destination.val, 2.5);
    EXPECT_EQ(destination.flags, 0u);

    RValue_Free(&text);
    KKObjectBase::FreeObject(array, false);
    KKObjectBase::FreeObject(container, false);
    // Global state, put back so that arrays made by later tests do not get owner 6.
    g_CurrentArrayOwner = 0;
}

TEST_F(RoutinesTest, CreateStructAndScriptRef)
{
    GetScriptRefPrototype();
    RValue v = StringValue("replaced");
    RefString* old = v.pRefString;
    // With this extra reference, the count of 1 afterwards shows that KKCreateStruct released the
    // old string exactly once.
    old->Inc();
    KKCreateStruct(&v);
    EXPECT_EQ(old->m_refCount, 1u) << "the old content is released";
    old->Release();
    ASSERT_EQ(RValue_Kind(v), uint32_t(KIND_OBJECT));
    EXPECT_EQ(v.flags, 0u);
    KKObjectBase* object = v.pObj;
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->m_objectKind, OBJECT_KIND_STRUCT);
    EXPECT_EQ(object->m_defaultKind, uint32_t(KIND_UNSET));
    EXPECT_EQ(object->m_numInlineSlots, 0u);
    EXPECT_TRUE(object->IsLive());
    EXPECT_GE(object->m_slot, 0);
    EXPECT_EQ(object->GetVarRef(100000)->kind, uint32_t(KIND_UNSET)) << "new cells start unset";

    // The value still points at the struct here. The struct stays reachable through object and is
    // freed at the end.
    KKCreateScriptRef(&v);
    ASSERT_EQ(RValue_Kind(v), uint32_t(KIND_OBJECT));
    KKObjectBase* method = v.pObj;
    EXPECT_EQ(method->m_objectKind, OBJECT_KIND_METHOD);
    EXPECT_EQ(method->m_defaultKind, uint32_t(KIND_UNSET));
    EXPECT_EQ(method->m_pPrototype, GetScriptRefPrototype());
    // The new reference has no code attached yet, only its kind and the shared prototype.
    EXPECT_EQ(static_cast<CScriptRef*>(method)->m_pCode, nullptr);
    EXPECT_STREQ(RValue_KindName(&v), "method");

    KKObjectBase::FreeObject(object, false);
    KKObjectBase::FreeObject(method, false);
}
