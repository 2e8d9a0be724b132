/*
 * Checks how values, structs and variable lists are turned into bytes and read back, and how
 * damaged bytes are refused. Bytes builds records by hand, Written runs RValue_Write into a
 * growing buffer and ReadFrom runs RValue_Read over a copy, so round trips and hand-made damage go
 * through the same calls. The struct tests depend on the global g_CodeTables.newerBytecode, and
 * sharing between structs on a SavedObjectSession. The damage and truncation tests compare
 * g_ObjectSlots.count before and after, to see that a failed read frees what it had built.
 */
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Object.h"
#include "Files/Buffer/Buffer_Saved.h"
#include "Files/Code/GC_ObjectTable.h"
#include "Platform/MemoryManager.h"

#include "support/TestValues.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
// Little-endian bytes of a saved record, built field by field.
struct Bytes {
    std::vector<uint8_t> data;

    // Adds the lowest byte first by shifting, so the result does not depend on the host's byte
    // order: 0x01000000 gives 0, 0, 0, 1. Returning *this lets a whole record be written as one
    // chain.
    Bytes& U32(uint32_t v)
    {
        for (int shift = 0; shift < 32; shift += 8)
            data.push_back(static_cast<uint8_t>(v >> shift));
        return *this;
    }
    Bytes& S32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
    Bytes& U64(uint64_t v)
    {
        for (int shift = 0; shift < 64; shift += 8)
            data.push_back(static_cast<uint8_t>(v >> shift));
        return *this;
    }
    Bytes& F64(double v)
    {
        uint64_t bits;
        // The bits are copied, as a cast to uint64_t would turn 2.5 into 2.
        std::memcpy(&bits, &v, 8);
        return U64(bits);
    }
    Bytes& Text(const std::string& text)
    {
        data.insert(data.end(), text.begin(), text.end());
        // The terminator is part of the saved text: "hi" takes 3 bytes and an empty text still
        // takes 1.
        data.push_back(0);
        return *this;
    }
};

std::vector<uint8_t> Written(const RValue& value)
{
    IBuffer buffer(0, BUFFER_GROW, 1);
    EXPECT_TRUE(RValue_Write(&value, &buffer));
    // Takes the first m_UsedSize bytes only, since a growing buffer can be larger than what was
    // written to it. After a failed write the check above is marked as failed, but the bytes are
    // still returned.
    return std::vector<uint8_t>(buffer.m_pData, buffer.m_pData + buffer.m_UsedSize);
}

// Reads one value from the bytes; the result is released by the caller with RValue_FreeRead.
bool ReadFrom(const std::vector<uint8_t>& bytes, RValue* out, std::string* reason = nullptr,
              int32_t* position = nullptr)
{
    // A writable copy, declared before the buffer so that it is destroyed after it.
    std::vector<uint8_t> copy = bytes;
    IBuffer buffer(copy.data(), static_cast<int32_t>(copy.size()), BUFFER_FIXED, 1, false);
    SavedError error;
    const bool read = RValue_Read(out, &buffer, &error);
    if (reason != nullptr)
        *reason = error.text;
    if (position != nullptr)
        *position = buffer.m_Position;
    // A failed read has to leave a text and a successful one none, so each use of this helper
    // checks that pairing too.
    EXPECT_EQ(read, error.text.empty());
    return read;
}

// A chain of arrays nested depth deep around the number 1.
RValue Nested(int32_t depth)
{
    // Wraps from the inside out, so the number ends up innermost; depth 0 gives the bare number.
    RValue value = Number(1);
    for (int32_t i = 0; i < depth; ++i)
        value = ArrayOf({value});
    return value;
}

// Reads the value of a nested chain back: the depth of arrays around a number 1.
int32_t DepthOf(const RValue& value)
{
    // Follows item 0 as long as an array has exactly one item. Anything but the number 1 at the
    // end gives -1, so a chain with a changed end cannot pass for a good depth.
    int32_t depth = 0;
    const RValue* at = &value;
    while (RValue_Kind(*at) == KIND_ARRAY && at->pArray->GetLength() == 1) {
        at = at->pArray->GetItem(0);
        ++depth;
    }
    return RValue_Kind(*at) == KIND_NUMBER && at->val == 1.0 ? depth : -1;
}
} // namespace

TEST(SavedValue, ArrayOfTextAndNestedArrayIsWrittenItemByItem)
{
    RValue value = ArrayOf({Text("hi"), ArrayOf({Raw(KIND_INT32, 5), Number(2.5)})});
    // Kind and length come first for an array, the kind alone for other values: 8 bytes for the
    // outer array, 4 + 3 for the text, 8 for the inner array, 4 + 4 for the int32 (kind 7) and 4 +
    // 8 for the number (kind 0), 43 in all.
    const std::vector<uint8_t> expected =
        Bytes().U32(2).S32(2).U32(1).Text("hi").U32(2).S32(2).U32(7).S32(5).U32(0).F64(2.5).data;
    EXPECT_EQ(Written(value), expected);

    RValue back{};
    // RValue{} alone would leave kind 0, which is a number; undefined makes it plain that nothing
    // has been read yet.
    back.kind = KIND_UNDEFINED;
    ASSERT_TRUE(ReadFrom(expected, &back));
    ASSERT_EQ(RValue_Kind(back), KIND_ARRAY);
    ASSERT_EQ(back.pArray->GetLength(), 2);
    EXPECT_STREQ(back.pArray->GetItem(0)->pRefString->m_pText, "hi");
    const RValue* inner = back.pArray->GetItem(1);
    ASSERT_EQ(RValue_Kind(*inner), KIND_ARRAY);
    ASSERT_EQ(inner->pArray->GetLength(), 2);
    EXPECT_EQ(inner->pArray->GetItem(0)->kind, KIND_INT32);
    EXPECT_EQ(inner->pArray->GetItem(0)->v32, 5);
    EXPECT_EQ(inner->pArray->GetItem(1)->val, 2.5);
    // Lets go of the nested array as well; the truncation test confirms this by the object count.
    RValue_FreeRead(&back);
    RValue_FreeRead(&value);
}

TEST(SavedValue, PayloadFollowsTheKind)
{
    struct Case {
        const char* name;
        RValue value;
        size_t payloadBytes;
        bool payloadKept; // read back with the same 8 payload bytes; else null
    };
    const Case cases[] = {
        {"number", Number(-0.25), 8, true},
        {"bool", Raw(KIND_BOOL, 0x3FF0000000000000), 8, true},
        {"int32", Raw(KIND_INT32, 0x7FFFFFFF), 4, true},
        {"int64", Raw(KIND_INT64, -2), 8, true},
        {"ptr", Raw(KIND_PTR, 0x1234567890), 8, true},
        {"ref", Raw(KIND_REF, 0x0000000100000007), 8, true},
        {"undefined", Raw(KIND_UNDEFINED, 99), 0, false},
        {"null", Raw(KIND_NULL, 99), 0, false},
        {"vec3", Raw(KIND_VEC3, 99), 0, false},
        {"vec4", Raw(KIND_VEC4, 99), 0, false},
        {"vec44", Raw(KIND_VEC44, 99), 0, false},
        {"accessor", Raw(KIND_ACCESSOR, 0), 0, false},
        {"iterator", Raw(KIND_ITERATOR, 0), 0, false},
        {"unset", Raw(KIND_UNSET, 0), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = Written(c.value);
        // Four bytes for the kind plus the payload. A kind without payload takes 4 bytes, so the
        // 99 put into some of the cases is not saved at all.
        ASSERT_EQ(bytes.size(), 4 + c.payloadBytes);
        uint32_t kind;
        std::memcpy(&kind, bytes.data(), 4);
        EXPECT_EQ(kind, c.value.kind);
        // Starts with a payload that is not 0, so that a 0 found later was set by the read and not
        // just left over.
        RValue back = Number(7);
        int32_t position = 0;
        ASSERT_TRUE(ReadFrom(bytes, &back, nullptr, &position));
        EXPECT_EQ(position, static_cast<int32_t>(bytes.size()));
        // Addresses from a file never come back.
        const uint32_t written = c.value.kind;
        // A pointer is still saved with its 8 bytes, and the read moves past them as the position
        // check shows, but the value becomes undefined. A ref is no address and keeps its payload.
        const bool address = written == KIND_PTR || written == KIND_VEC3 || written == KIND_VEC4 ||
                             written == KIND_VEC44 || written == KIND_ACCESSOR || written == KIND_ITERATOR;
        EXPECT_EQ(back.kind, address ? KIND_UNDEFINED : written);
        EXPECT_EQ(back.flags, 0u);
        EXPECT_EQ(back.v64, c.payloadKept && !address ? c.value.v64 : 0);
    }
}

// A plain struct value with the given properties (values copied with their references).
RValue Struct(const std::vector<std::pair<const char*, RValue>>& properties)
{
    KKObjectBase* object = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    for (const auto& [name, value] : properties)
        RValue_Copy(object->GetOrAddProperty(name), &value);
    RValue r{};
    r.pObj = object;
    r.kind = KIND_OBJECT;
    return r;
}

// The struct's own property, or null when it has none of the name.
const RValue* Property(const RValue& value, const char* name)
{
    // A missing name is sorted out with HasProperty, so the result does not depend on what
    // FindProperty gives for it. The tests check for null before they look at the value.
    if (RValue_Kind(value) != KIND_OBJECT || value.pObj == nullptr || !value.pObj->HasProperty(name))
        return nullptr;
    return value.pObj->FindProperty(name);
}

// Struct properties are saved by name: the names of the newer bytecode's table.
class SavedStruct : public testing::Test {
protected:
    void SetUp() override
    {
        // The setting is global, so the old one is kept here and put back in TearDown; otherwise
        // later tests would run with the changed one.
        m_newer = g_CodeTables.newerBytecode;
        g_CodeTables.newerBytecode = true;
    }
    void TearDown() override { g_CodeTables.newerBytecode = m_newer; }

private:
    bool m_newer = false;
};

TEST_F(SavedStruct, PropertiesNestedStructsAndArraysComeBackByName)
{
    RValue inner = Struct({{"hp", Number(3)}});
    RValue items = ArrayOf({Text("sword"), Number(2)});
    RValue outer = Struct({{"name", Text("hero")}, {"stats", inner}, {"items", items}});
    RValue back{};
    back.kind = KIND_UNDEFINED;
    ASSERT_TRUE(ReadFrom(Written(outer), &back));
    ASSERT_NE(back.pObj, outer.pObj) << "a new struct";
    ASSERT_NE(Property(back, "name"), nullptr);
    EXPECT_STREQ(Property(back, "name")->pRefString->m_pText, "hero");
    const RValue* stats = Property(back, "stats");
    ASSERT_NE(stats, nullptr);
    ASSERT_NE(Property(*stats, "hp"), nullptr);
    EXPECT_EQ(Property(*stats, "hp")->val, 3.0);
    const RValue* savedItems = Property(back, "items");
    ASSERT_NE(savedItems, nullptr);
    ASSERT_EQ(RValue_Kind(*savedItems), KIND_ARRAY);
    EXPECT_EQ(savedItems->pArray->GetLength(), 2);
}

TEST_F(SavedStruct, SharedAndCyclicStructsComeBackSharedWithinOneSession)
{
    // One struct is held twice by an array, another holds itself as a property. Both must come
    // back as links to one struct, not as copies.
    RValue shared = Struct({{"n", Number(1)}});
    RValue both = ArrayOf({shared, shared});
    RValue self = Struct({});
    RValue_Copy(self.pObj->GetOrAddProperty("me"), &self);

    IBuffer buffer(0, BUFFER_GROW, 1);
    {
        // One session spans all three writes, because the second write of shared is just a number
        // that refers to the struct met in the first. The reads need the same: one session around
        // all of them, in the order of the writes. The braces end this session before the reading
        // one starts.
        SavedObjectSession session;
        ASSERT_TRUE(RValue_Write(&both, &buffer));
        ASSERT_TRUE(RValue_Write(&shared, &buffer)) << "met before: written by its number";
        ASSERT_TRUE(RValue_Write(&self, &buffer));
    }
    buffer.m_Position = 0;
    RValue a{}, b{}, c{};
    a.kind = b.kind = c.kind = KIND_UNDEFINED;
    {
        SavedObjectSession session;
        SavedError error;
        ASSERT_TRUE(RValue_Read(&a, &buffer, &error)) << error.text;
        ASSERT_TRUE(RValue_Read(&b, &buffer, &error)) << error.text;
        ASSERT_TRUE(RValue_Read(&c, &buffer, &error)) << error.text;
    }
    ASSERT_EQ(RValue_Kind(a), KIND_ARRAY);
    EXPECT_EQ(a.pArray->GetItem(0)->pObj, a.pArray->GetItem(1)->pObj);
    // b was read by a call of its own, yet it is the struct that the array's items hold.
    EXPECT_EQ(b.pObj, a.pArray->GetItem(0)->pObj);
    ASSERT_NE(Property(c, "me"), nullptr);
    EXPECT_EQ(Property(c, "me")->pObj, c.pObj) << "the cycle is kept, not unrolled";
}

TEST_F(SavedStruct, OtherObjectsAreSavedAsUndefinedAndBadStructDataIsRefused)
{
    RValue method = Raw(KIND_OBJECT, 0);
    EXPECT_EQ(Written(method), Bytes().U32(KIND_UNDEFINED).data) << "no object to save";
    RValue back = Number(1);
    ASSERT_TRUE(ReadFrom(Bytes().U32(KIND_OBJECT).data, &back));
    EXPECT_EQ(back.kind, KIND_UNDEFINED) << "an object saved by its kind alone";

    // The flags are added to the object kind. After the first come a count and, for each property,
    // a name, a kind and a payload; after the second comes the number of a struct met before.
    // Struct 0 is unknown below because no struct has been read ahead of it, and the cut value has
    // kind 0 without its 8 bytes.
    const uint32_t full = KIND_OBJECT | SAVED_STRUCT_FLAG;
    const uint32_t seen = KIND_OBJECT | SAVED_STRUCT_SEEN_FLAG;
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"unknown struct number", Bytes().U32(seen).S32(0).data, "refers to struct 0"},
        {"negative count", Bytes().U32(full).S32(-1).data, "out of range"},
        {"count past the data", Bytes().U32(full).S32(1000).data, "runs past the end"},
        {"empty name", Bytes().U32(full).S32(1).Text("").U32(5).data, "no usable name"},
        {"cut value", Bytes().U32(full).S32(1).Text("x").U32(0).data, "ends early"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string reason;
        RValue value{};
        value.kind = KIND_UNDEFINED;
        EXPECT_FALSE(ReadFrom(c.bytes, &value, &reason));
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        EXPECT_EQ(value.kind, KIND_UNDEFINED);
    }
}

TEST(SavedValue, TextsAndMissingArraysReadBackAsWritten)
{
    // The text contains the bytes C3 A9, one character in UTF-8, which have to pass through
    // unchanged.
    RValue text = Text("caf\xC3\xA9 and more");
    RValue back{};
    back.kind = KIND_UNDEFINED;
    ASSERT_TRUE(ReadFrom(Written(text), &back));
    ASSERT_EQ(RValue_Kind(back), KIND_STRING);
    EXPECT_STREQ(back.pRefString->m_pText, "caf\xC3\xA9 and more");
    RValue_FreeRead(&back);
    RValue_SetUndefined(&text);

    // A string value without text is stored as the buffer's string write stores a missing text.
    RValue noText = Raw(KIND_STRING, 0);
    EXPECT_EQ(Written(noText), Bytes().U32(1).Text("\x04").data);

    // A missing array is written like an empty one, with length 0, so it comes back as a real
    // array without items and the difference is lost.
    RValue noArray = Raw(KIND_ARRAY, 0);
    EXPECT_EQ(Written(noArray), Bytes().U32(2).S32(0).data);
    ASSERT_TRUE(ReadFrom(Written(noArray), &back));
    ASSERT_EQ(RValue_Kind(back), KIND_ARRAY);
    EXPECT_EQ(back.pArray->GetLength(), 0);
    RValue_FreeRead(&back);
}

TEST(SavedValue, ReplacesWhatTheDestinationHeld)
{
    RValue destination = Text("old");
    RefString* old = destination.pRefString;
    // The extra reference keeps the string alive once the read has dropped the destination's, so
    // that its count can still be looked at: 2 before, 1 after.
    old->Inc();
    ASSERT_TRUE(ReadFrom(Bytes().U32(7).S32(-4).data, &destination));
    EXPECT_EQ(destination.kind, KIND_INT32);
    EXPECT_EQ(destination.v32, -4);
    EXPECT_EQ(old->m_refCount, 1u);
    old->Release();
}

TEST(SavedValue, NestingIsLimitedTheSameWayOnBothSides)
{
    // The limit itself is still allowed and one level more is refused, for the write as for the
    // read. If the two sides differed, a value could be saved that can't be loaded again.
    RValue deepest = Nested(SAVED_VALUE_MAX_DEPTH);
    const std::vector<uint8_t> bytes = Written(deepest);
    RValue back{};
    back.kind = KIND_UNDEFINED;
    ASSERT_TRUE(ReadFrom(bytes, &back));
    EXPECT_EQ(DepthOf(back), SAVED_VALUE_MAX_DEPTH);
    RValue_FreeRead(&back);
    RValue_FreeRead(&deepest);

    RValue tooDeep = Nested(SAVED_VALUE_MAX_DEPTH + 1);
    IBuffer buffer(0, BUFFER_GROW, 1);
    EXPECT_FALSE(RValue_Write(&tooDeep, &buffer));
    RValue_FreeRead(&tooDeep);

    Bytes deeper;
    // With <= this makes one array more than the limit. The bytes are built by hand since the
    // writer refuses to produce them.
    for (int32_t i = 0; i <= SAVED_VALUE_MAX_DEPTH; ++i)
        deeper.U32(2).S32(1);
    deeper.U32(0).F64(1);
    std::string reason;
    EXPECT_FALSE(ReadFrom(deeper.data, &back, &reason));
    EXPECT_NE(reason.find("nest deeper"), std::string::npos) << reason;
    EXPECT_EQ(back.kind, KIND_UNDEFINED);
}

TEST(SavedValue, CyclicArrayIsRefusedInsteadOfRecursingForever)
{
    RValue cycle = ArrayOf({Number(1)});
    // Item 0 now refers to its own array, so following the items never reaches an end.
    RValue_Copy(cycle.pArray->GetItem(0), &cycle);
    IBuffer buffer(0, BUFFER_GROW, 1);
    EXPECT_FALSE(RValue_Write(&cycle, &buffer));
    // Break the cycle so that the array can go.
    RValue_SetUndefined(cycle.pArray->GetItem(0));
    RValue_FreeRead(&cycle);
}

TEST(SavedValue, DamagedValuesAreRefusedWithAReason)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    // Three items need at least 3 * 4 = 12 bytes for their kinds, but only 8 follow the length in
    // that case. 0x01000000 has a low byte of 0, which alone would be a number, so the whole
    // 32-bit kind has to be checked. In the last case the array and its first text are already
    // built when kind 99 is met, and both have to go.
    const Case cases[] = {
        {"empty", {}, "ends early"},
        {"kind 16", Bytes().U32(16).data, "unknown kind"},
        {"kind with high bits", Bytes().U32(0x01000000).data, "unknown kind"},
        {"negative array length", Bytes().U32(2).S32(-1).data, "out of range"},
        {"array length past the data", Bytes().U32(2).S32(3).U32(5).U32(5).data, "past the end"},
        {"huge array length", Bytes().U32(2).S32(0x7FFFFFFF).data, "past the end"},
        {"text without terminator", {1, 0, 0, 0, 'a', 'b'}, "inside a text"},
        {"short number", {0, 0, 0, 0, 1, 2, 3}, "ends early"},
        {"short int32", {7, 0, 0, 0, 1, 2}, "ends early"},
        {"bad item", Bytes().U32(2).S32(2).U32(1).Text("x").U32(99).data, "unknown kind"},
    };
    const int32_t objects = g_ObjectSlots.count;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The destination starts with a string, as a failed read must not leave the old content in
        // place: it ends up undefined.
        RValue back = Text("before");
        std::string reason;
        EXPECT_FALSE(ReadFrom(c.bytes, &back, &reason));
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        EXPECT_EQ(back.kind, KIND_UNDEFINED);
        EXPECT_EQ(g_ObjectSlots.count, objects) << "arrays read before the failure were not freed";
    }
}

TEST(SavedValue, EveryTruncationOfAValidValueIsRefused)
{
    // Mixes items with and without payload, an empty text and an empty array, 75 bytes in all, so
    // that the cuts fall inside kinds, lengths, texts and payloads.
    RValue value = ArrayOf({Text("first"), ArrayOf({Raw(KIND_INT64, 3), Text(""), ArrayOf({})}), Number(9),
                          Raw(KIND_UNDEFINED, 0), Raw(KIND_INT32, 4)});
    const std::vector<uint8_t> bytes = Written(value);
    // Freed before the objects are counted, so that its own arrays are not part of the count.
    RValue_FreeRead(&value);
    const int32_t objects = g_ObjectSlots.count;
    for (size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        RValue back{};
        back.kind = KIND_UNDEFINED;
        EXPECT_FALSE(ReadFrom(std::vector<uint8_t>(bytes.begin(), bytes.begin() + length), &back));
        EXPECT_EQ(back.kind, KIND_UNDEFINED);
        EXPECT_EQ(g_ObjectSlots.count, objects);
    }
    // The uncut bytes are read last, to show that the refusals above came from the cuts and not
    // from a bad record.
    RValue back{};
    back.kind = KIND_UNDEFINED;
    EXPECT_TRUE(ReadFrom(bytes, &back));
    RValue_FreeRead(&back);
    EXPECT_EQ(g_ObjectSlots.count, objects);
}

TEST(SavedValue, ReadInt32GivesMinusThreePastTheEnd)
{
    std::vector<uint8_t> bytes = Bytes().S32(-77).data;
    // One spare byte makes the second read fail in the middle of a number and not just at the end.
    // Its -3 can't be told apart from a saved -3, so callers that need to know have to check the
    // data left themselves.
    bytes.push_back(1);
    IBuffer buffer(bytes.data(), static_cast<int32_t>(bytes.size()), BUFFER_FIXED, 1, false);
    EXPECT_EQ(Buffer_ReadInt32(&buffer), -77);
    EXPECT_EQ(Buffer_ReadInt32(&buffer), -3);
}

TEST(SavedValue, CountsMustFitTheDataLeft)
{
    struct Case {
        int32_t count;
        int32_t minimumBytes;
        int32_t limit;
        bool accepted;
    };
    // Twelve bytes follow the count.
    const Case cases[] = {
        {0, 4, 10, true}, {3, 4, 10, true},   {4, 4, 10, false},         {6, 2, 10, true},
        {6, 2, 5, false}, {-1, 4, 10, false}, {INT32_MIN, 1, 10, false},
    };
    // A count passes if it is not negative, not above the limit, and count * minimumBytes fits the
    // 12 bytes left: 3 * 4 = 12 fits, 4 * 4 = 16 does not, and 6 * 2 = 12 fits but fails under a
    // limit of 5.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        std::vector<uint8_t> bytes = Bytes().S32(c.count).U32(0).U32(0).U32(0).data;
        IBuffer buffer(bytes.data(), static_cast<int32_t>(bytes.size()), BUFFER_FIXED, 1, false);
        SavedError error;
        // No case uses -5, so the 0 expected after a refusal shows that the count is written then,
        // too.
        int32_t count = -5;
        EXPECT_EQ(Saved_ReadCount(&buffer, c.minimumBytes, c.limit, "things", &count, &error), c.accepted);
        EXPECT_EQ(count, c.accepted ? c.count : 0);
        EXPECT_EQ(error.text.find("things") != std::string::npos, !c.accepted) << error.text;
    }
}

TEST(SavedVariables, ListRoundTripsInMapOrder)
{
    KKObjectBase* source = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    const int32_t ids[] = {150003, 150000, 150517};
    RValue values[] = {Number(4), Text("name"), ArrayOf({Number(1), Text("two")})};
    for (int32_t i = 0; i < 3; ++i) {
        RValue_Copy(source->GetSlotRef(ids[i]), &values[i]);
        // The struct's slot has its own reference by now, so the local one can go.
        RValue_SetUndefined(&values[i]);
    }
    IBuffer buffer(0, BUFFER_GROW, 1);
    ASSERT_TRUE(SavedVariables_Write(source, &buffer));

    // The ids follow the map's storage order.
    std::vector<int32_t> order;
    PropertyMap* map = source->m_pProperties;
    // A hash of 0 marks an empty element. Skipping those while walking the full capacity gives the
    // order in which the ids are written; the first id is compared with it.
    for (int32_t i = 0; i < map->Capacity(); ++i)
        if (map->Elements()[i].hash != 0)
            order.push_back(map->Elements()[i].key);
    int32_t count;
    std::memcpy(&count, buffer.m_pData, 4);
    EXPECT_EQ(count, 3);
    int32_t firstId;
    std::memcpy(&firstId, buffer.m_pData + 4, 4);
    EXPECT_EQ(firstId, order[0]);

    KKObjectBase* target = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    buffer.Seek(0, 0);
    SavedError error;
    ASSERT_TRUE(SavedVariables_Read(target, &buffer, &error)) << error.text;
    // The read has to use up exactly what the write produced.
    EXPECT_EQ(buffer.m_Position, buffer.m_UsedSize);
    ASSERT_NE(target->FindSlot(150003), nullptr);
    EXPECT_EQ(target->FindSlot(150003)->val, 4.0);
    EXPECT_STREQ(target->FindSlot(150000)->pRefString->m_pText, "name");
    const RValue* array = target->FindSlot(150517);
    ASSERT_EQ(RValue_Kind(*array), KIND_ARRAY);
    EXPECT_STREQ(array->pArray->GetItem(1)->pRefString->m_pText, "two");
    // The arrays are freed while their slots can still be reached through the structs.
    RValue_FreeRead(target->FindSlot(150517));
    RValue_FreeRead(source->FindSlot(150517));
    KKObjectBase::FreeObject(target, false);
    KKObjectBase::FreeObject(source, false);
}

TEST(SavedVariables, ObjectWithoutVariablesWritesZero)
{
    KKObjectBase* object = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    IBuffer buffer(0, BUFFER_GROW, 1);
    ASSERT_TRUE(SavedVariables_Write(object, &buffer));
    EXPECT_EQ(buffer.m_UsedSize, 4);
    buffer.Seek(0, 0);
    EXPECT_EQ(Buffer_ReadInt32(&buffer), 0);
    KKObjectBase::FreeObject(object, false);
}

TEST(SavedVariables, BadListsAreRefused)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    // An entry takes at least 8 bytes, an id and a kind, so a count of 2 needs 16 where 8 are
    // left. SAVED_SLOT_ID_LIMIT itself is already too large, and so is an array length of 9 with
    // no data behind it.
    const Case cases[] = {
        {"negative count", Bytes().S32(-2).data, "out of range"},
        {"count past the data", Bytes().S32(2).S32(100000).U32(5).data, "past the end"},
        {"negative slot id", Bytes().S32(1).S32(-1).U32(5).data, "bad slot id"},
        {"slot id past the limit", Bytes().S32(1).S32(SAVED_SLOT_ID_LIMIT).U32(5).data, "bad slot id"},
        {"bad value", Bytes().S32(1).S32(100000).U32(2).S32(9).data, "past the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = c.bytes;
        IBuffer buffer(bytes.data(), static_cast<int32_t>(bytes.size()), BUFFER_FIXED, 1, false);
        KKObjectBase* object = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
        SavedError error;
        EXPECT_FALSE(SavedVariables_Read(object, &buffer, &error));
        EXPECT_NE(error.text.find(c.reason), std::string::npos) << error.text;
        KKObjectBase::FreeObject(object, false);
    }
}
