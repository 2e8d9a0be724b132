// The nine-slice built-ins and the settings object they hand out: attaching, detaching and the
// refusals of the functions, and the script properties with their checks.
#include "support/BuiltinHarness.h"
#include "support/ExpectedResult.h"
#include "support/TestSprites.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Array_Build.h"
#include "Files/Code/Code_Element.h"
#include "Files/Code/Code_Access.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/GC_State.h"
#include "Files/Function/Function_Resource_Family.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sprite/Asset/Sprite_NineSliceData.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {
// Tests nine-slice settings from two sides. The first fixture loads one sprite at index 0 and
// calls the built-ins that create settings, attach them to the sprite and detach them, checking
// the sprite's pointer and its collector proxy after the calls. The second fixture needs no
// sprite: it holds a settings object of its own and reads and writes its script properties through
// the cells of the prototype. Refusals are reported in two places, the error list and the console,
// and the tests keep them apart.
class SpriteNineSliceFunctions : public testing::Test {
protected:
    void SetUp() override
    {
        Function_Free();
        InitSpriteNineSliceFunctions();
        LoadTestSprites({SquareSpriteEntry("spr_panel")});
    }
    void TearDown() override
    {
        FreeTestSprites();
        Function_Free();
    }
    static CSprite* Panel() { return Sprite_Data(0); }
};

// Gives the settings object inside an answer, or null when the answer is anything else. The kind
// is tested before the cast because static_cast checks nothing at run time.
CNineSliceData* SettingsOf(const BuiltinCall& call)
{
    if (call.Kind() != KIND_OBJECT || call.result.pObj == nullptr ||
        call.result.pObj->m_objectKind != OBJECT_KIND_NINE_SLICE)
        return nullptr;
    return static_cast<CNineSliceData*>(call.result.pObj);
}

// Expected on the console, not in the error list.
const std::string kInvalidSecond =
    "Invalid second argument passed to sprite_set_nineslice() - should be a nineslice object";
} // namespace

TEST_F(SpriteNineSliceFunctions, CreateGivesFreshSettingsAsANativeStruct)
{
    const BuiltinCall call = CallBuiltin("sprite_nineslice_create");
    CNineSliceData* made = SettingsOf(call);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->m_pClassName, "NineSlice");
    // The prototype holds the property cells through which scripts reach left, tilemode and the
    // others.
    ASSERT_NE(made->m_pPrototype, nullptr);
    EXPECT_STREQ(made->m_pPrototype->m_pClassName, "NineSlicePrototype");
    EXPECT_EQ(made->m_left + made->m_top + made->m_right + made->m_bottom, 0);
    EXPECT_FALSE(made->m_enabled);
    // New settings start with their layout marked as out of date.
    EXPECT_TRUE(made->m_layout.stale);
    EXPECT_EQ(Panel()->m_nineSlice, nullptr) << "a created object belongs to no sprite";
}

TEST_F(SpriteNineSliceFunctions, GetAttachesNewSettingsOnceAndKeepsThemAlive)
{
    const BuiltinCall first = CallBuiltin("sprite_get_nineslice", {0});
    CNineSliceData* attached = SettingsOf(first);
    ASSERT_NE(attached, nullptr);
    EXPECT_EQ(Panel()->m_nineSlice, attached);
    // While the collector is on, a sprite with settings has a proxy that points back to it.
    ASSERT_NE(Panel()->m_gcProxy, nullptr);
    EXPECT_EQ(Panel()->m_gcProxy->m_pSprite, Panel());
    // A second call must hand out the same object; a new one would lose what a script had set on
    // the first.
    EXPECT_EQ(SettingsOf(CallBuiltin("sprite_get_nineslice", {0})), attached);

    const BuiltinCall missing = CallBuiltin("sprite_get_nineslice", {5});
    ExpectResult(missing, Num(-1));
    EXPECT_EQ(missing.console, std::vector<std::string>{"Sprite id 5 not found"});

    // The argument count is passed apart from the arguments, so the built-in's own check can be
    // reached. A wrong count is an error, while a missing sprite is only a console line.
    const BuiltinCall wrongCount = CallBuiltinWithCount("sprite_get_nineslice", 2, {0, 0});
    EXPECT_EQ(wrongCount.errors,
              std::vector<std::string>{"Invalid number of arguments to sprite_get_nineslice() - should be 1 argument"});
}

TEST_F(SpriteNineSliceFunctions, SetAttachesAStructDetachesWithMinusOneAndRefusesTheRest)
{
    const BuiltinCall made = CallBuiltin("sprite_nineslice_create");
    ASSERT_NE(SettingsOf(made), nullptr);
    // This attaches fresh settings to the sprite, so the first case below has an object to
    // replace.
    const BuiltinCall plain = CallBuiltin("sprite_get_nineslice", {0}); // a struct of another kind below
    struct Case {
        const char* what;
        std::function<BuiltinCall()> call;
        std::vector<std::string> console;
        std::vector<std::string> errors;
        CNineSliceData* attached; // what the sprite holds afterwards
    };
    // The cases share one sprite and run in this order. The first attaches the created object, the
    // next four are refused and must leave it there, and -1 then detaches it. The int64 case
    // starts with nothing attached, so what it adds is that -1 of that kind is accepted without a
    // message.
    const Case cases[] = {
        {"a nine-slice struct",
         [&] {
             return CallBuiltin("sprite_set_nineslice", {0, made.result});
         },
         {},
         {},
         SettingsOf(made)},
        {"the number 0",
         [&] {
             // Only -1 detaches; 0 is refused like any other value that is not a nine-slice
             // object.
             return CallBuiltin("sprite_set_nineslice", {0, 0});
         },
         {kInvalidSecond},
         {},
         SettingsOf(made)},
        {"a string",
         [&] {
             // A string is not converted, even when its text reads -1.
             return CallBuiltin("sprite_set_nineslice", {0, "-1"});
         },
         {kInvalidSecond},
         {},
         SettingsOf(made)},
        {"a missing sprite",
         [&] {
             return CallBuiltin("sprite_set_nineslice", {9, made.result});
         },
         {"Sprite id 9 not found"},
         {},
         SettingsOf(made)},
        {"three arguments",
         [&] {
             // The second argument alone would detach, so the unchanged sprite shows that the
             // count is checked before anything is done.
             return CallBuiltinWithCount("sprite_set_nineslice", 3, {0, -1, 0});
         },
         {},
         {"Invalid number of arguments passed to sprite_set_nineslice() - should be 2 arguments"},
         SettingsOf(made)},
        {"the number -1",
         [&] {
             return CallBuiltin("sprite_set_nineslice", {0, -1});
         },
         {},
         {},
         nullptr},
        {"-1 as int64",
         [&] {
             return CallBuiltin("sprite_set_nineslice", {0, BuiltinArg::Raw(KIND_INT64, -1)});
         },
         {},
         {},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BuiltinCall call = c.call();
        // The answer is -1 on success and on refusal alike, so the two can be told apart only by
        // the messages and by what the sprite holds.
        ExpectResult(call, Num(-1));
        EXPECT_EQ(call.console, c.console);
        EXPECT_EQ(call.errors, c.errors);
        EXPECT_EQ(Panel()->m_nineSlice, c.attached);
        // The proxy exists exactly as long as settings are attached.
        EXPECT_EQ(Panel()->m_gcProxy != nullptr, c.attached != nullptr);
    }
    // The object in this answer was replaced on the sprite by the first case, and its fields are
    // still readable here.
    EXPECT_EQ(SettingsOf(plain)->m_objectKind, OBJECT_KIND_NINE_SLICE) << "a detached object lives on for its holder";
}

TEST_F(SpriteNineSliceFunctions, WithTheCollectorOffTheSpriteOwnsItsSettings)
{
    // Must be off before the settings are attached, since attaching them is what makes the proxy.
    g_GC.enabled = false;
    CallBuiltin("sprite_get_nineslice", {0});
    EXPECT_NE(Panel()->m_nineSlice, nullptr);
    EXPECT_EQ(Panel()->m_gcProxy, nullptr);
    CallBuiltin("sprite_set_nineslice", {0, -1});
    EXPECT_EQ(Panel()->m_nineSlice, nullptr);
    // The switch is global and later tests expect it on. The checks above use EXPECT, which does
    // not leave the function, so this line is reached even when one fails.
    g_GC.enabled = true;
}

namespace {
// Reads and writes a property through its prototype cell, as the interpreter does for a native struct.
class NineSliceProperties : public testing::Test {
protected:
    void SetUp() override { m_settings = new CNineSliceData(); }
    void TearDown() override { delete m_settings; }

    // Cells belong to the prototype and not to the object, so every read and write below also
    // passes the object they are meant for.
    RValue* Cell(const char* name) { return m_settings->m_pPrototype->FindProperty(name); }
    // Without an index the property is read as a whole. For tilemode the result is an array, which
    // the caller has to free.
    RValue Read(const char* name, int32_t index = ARRAY_INDEX_NO_INDEX)
    {
        RValue out{};
        out.kind = KIND_UNDEFINED;
        RValue_GetElement(&out, Cell(name), m_settings, index, false, false);
        return out;
    }
    // Takes over the value and frees it after the store, so callers pass temporaries and must not
    // use them again.
    void Write(const char* name, RValue value, int32_t index = ARRAY_INDEX_NO_INDEX)
    {
        RValue_StoreValue(Cell(name), &value, m_settings, index);
        RValue_Free(&value);
    }
    static RValue Number(double n)
    {
        RValue v{};
        v.val = n;
        v.kind = KIND_NUMBER;
        return v;
    }
    // Only the first count numbers go into the array: with a count of 3, the last two arguments
    // are ignored.
    static RValue Modes(int32_t count, double a, double b, double c, double d, double e)
    {
        RValue v{};
        CreateArrayOfReals(&v, count, a, b, c, d, e);
        return v;
    }
    std::vector<int32_t> StoredModes() const
    {
        return {std::begin(m_settings->m_tileModes), std::end(m_settings->m_tileModes)};
    }

    CNineSliceData* m_settings = nullptr;
};
} // namespace

TEST_F(NineSliceProperties, GuidesAndEnabledReadAndWriteWithoutAnIndex)
{
    // Asserted first because the reads and writes below use the cell without testing it for null.
    for (const char* name : {"left", "top", "right", "bottom", "enabled", "tilemode"})
        ASSERT_NE(Cell(name), nullptr) << name;
    struct Case {
        const char* name;
        double stored;
        int32_t CNineSliceData::*field; // null for enabled
        double read;
        bool staleAfter;
    };
    // Guides drop their fraction, so 5.9 is stored and read as 5, and they may be negative. The
    // enabled flag turns 2 into 1. Moving a guide makes the layout stale, but switching the flag
    // does not, since the positions stay the same.
    const Case cases[] = {
        {"left", 5.9, &CNineSliceData::m_left, 5, true},
        {"top", -3, &CNineSliceData::m_top, -3, true},
        {"right", 7, &CNineSliceData::m_right, 7, true},
        {"bottom", 12, &CNineSliceData::m_bottom, 12, true},
        {"enabled", 2, nullptr, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, or the mark left by the previous guide would hide a write that
        // fails to set it.
        m_settings->m_layout.stale = false;
        std::vector<std::string> errors, console;
        {
            // The inner braces end the capture before its lists are checked.
            BuiltinCapture capture(&errors, &console);
            Write(c.name, Number(c.stored));
        }
        EXPECT_TRUE(errors.empty());
        if (c.field != nullptr)
            EXPECT_EQ(m_settings->*c.field, static_cast<int32_t>(c.read));
        else
            EXPECT_TRUE(m_settings->m_enabled);
        EXPECT_EQ(m_settings->m_layout.stale, c.staleAfter);
        const RValue read = Read(c.name);
        EXPECT_EQ(read.kind, uint32_t(KIND_NUMBER));
        EXPECT_EQ(read.val, c.read);
    }
}

TEST_F(NineSliceProperties, IndexingAGuideIsAnError)
{
    m_settings->m_left = 4;
    std::vector<std::string> errors, console;
    {
        BuiltinCapture capture(&errors, &console);
        // Even index 0 is refused on a property that holds a single value.
        Read("left", 0);
        Write("enabled", Number(1), 2);
        Write("top", Number(9), 0);
    }
    const std::string text = "trying to index a property which is not an array";
    // One error for each of the three accesses, reads and writes alike.
    EXPECT_EQ(errors, (std::vector<std::string>{text, text, text}));
    EXPECT_FALSE(m_settings->m_enabled);
    // The refused writes change nothing: top keeps its initial 0 and not the 9.
    EXPECT_EQ(m_settings->m_top, 0);
}

TEST_F(NineSliceProperties, TileModesAsAWholeArray)
{
    struct Case {
        const char* what;
        std::function<RValue()> value;
        std::vector<int32_t> modes;
        std::vector<std::string> errors;
        std::vector<std::string> console;
        bool stale;
    };
    const std::string invalid = "Invalid mode (7) passed to tilemode property in nineslice, defaulting to stretch mode";
    // The settings object is shared by the cases, so each starts from the modes the last one left.
    // Modes 0 to 4 are valid; 7 and -1 each become 0 with a console line while their neighbours
    // are kept. The array of three is refused as a whole: its 4s would show if part of it had been
    // copied. A string is ignored without any message.
    const Case cases[] = {
        {"five valid modes", [] { return Modes(5, 1, 2, 3, 4, 0); }, {1, 2, 3, 4, 0}, {}, {}, true},
        {"one out of range", [] { return Modes(5, 0, 1, 2, 3, 7); }, {0, 1, 2, 3, 0}, {}, {invalid}, true},
        {"a negative mode",
         [] { return Modes(5, -1, 1, 1, 1, 1); },
         {0, 1, 1, 1, 1},
         {},
         {"Invalid mode (-1) passed to tilemode property in nineslice, defaulting to stretch mode"},
         true},
        {"three items",
         [] { return Modes(3, 4, 4, 4, 0, 0); },
         {0, 1, 1, 1, 1},
         {"Array passed to tilemode property is too small - should have 5 elements"},
         {},
         false},
        {"a string", [] { return BuiltinArg("1,1,1,1,1").Make(); }, {0, 1, 1, 1, 1}, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset so that the flag shows whether this write changed the modes: it is set even when a
        // mode was replaced by the default, but not when the value was refused.
        m_settings->m_layout.stale = false;
        std::vector<std::string> errors, console;
        {
            BuiltinCapture capture(&errors, &console);
            Write("tilemode", c.value());
        }
        EXPECT_EQ(StoredModes(), c.modes);
        EXPECT_EQ(errors, c.errors);
        EXPECT_EQ(console, c.console);
        EXPECT_EQ(m_settings->m_layout.stale, c.stale);
    }
    RValue read = Read("tilemode");
    ASSERT_EQ(read.kind, uint32_t(KIND_ARRAY));
    ASSERT_EQ(read.pArray->GetLength(), 5);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(read.pArray->GetItem(i)->val, StoredModes()[size_t(i)]);
    // Releases the array that the read handed out.
    RValue_Free(&read);
}

TEST_F(NineSliceProperties, TileModesByIndex)
{
    m_settings->m_layout.stale = false;
    std::vector<std::string> errors, console;
    {
        BuiltinCapture capture(&errors, &console);
        // The 9 is kept as it is, whereas a whole array holding it would have it replaced by 0.
        Write("tilemode", Number(9), 4); // unchecked through an index
        Write("tilemode", Number(2), 5);
        // Here -1 is an ordinary index out of range; it is not the marker for access without an
        // index.
        Write("tilemode", Number(2), -1);
        EXPECT_EQ(Read("tilemode", 4).val, 9);
        Read("tilemode", 5);
    }
    // Only the write to index 4 took effect, and it is also what marked the layout as stale.
    EXPECT_EQ(StoredModes(), (std::vector<int32_t>{0, 0, 0, 0, 9}));
    EXPECT_TRUE(m_settings->m_layout.stale);
    // In call order: the write to 5, the write to -1, then the read of 5. Valid indices are 0 to
    // 4.
    EXPECT_EQ(errors, (std::vector<std::string>{"trying to access index 5 from an array with 5 elements",
                                                "trying to access index -1 from an array with 5 elements",
                                                "trying to access index 5 from an array with 5 elements"}));
    // No invalid mode line appears for the 9, which confirms that writes through an index skip
    // that check.
    EXPECT_TRUE(console.empty());
}
