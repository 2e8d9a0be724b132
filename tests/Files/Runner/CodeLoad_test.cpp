/*
 * Builds small game files from assembly text, loads them and checks what the loader makes of their
 * bytecode and name tables. A test assembles a program, writes its chunks, runs the header pass
 * and the chunk dispatcher over a private copy of the bytes, and then links code entries so that
 * the operands chained together by name come to hold ids. Expected values come from reading the
 * built image separately and comparing it word by word with the loaded copy. The loader's tables
 * are global, so built-in functions must be registered after a reset and before the load that
 * names them. Later tests break single fields of a good image and look for the reported reason.
 */
#include "Files/Runner/LoaderTestSupport.h"

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_GameGlobals.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Format.h"
#include "Files/Code/VM_Services.h"
#include "Files/Runner/Runner_Code.h"
#include "Files/Runner/Runner_Code_Instructions.h"
#include "Files/Script/Script_Main.h"
#include "Files/Function/Function_BuiltInVariables.h"
#include "Files/Code/Variable_Global.h"
#include "support/ErrorLog.h"
#include "support/GameFileBuilder.h"
#include "support/GameFileBuilder_Code.h"
#include "support/GameFileBuilder_Faults.h"
#include "support/GameFileBuilder_Script.h"
#include "support/GameFileReader.h"
#include "support/Zasm.h"
#include "support/Zasm_Opcodes.h"
#include "support/ZasmSamples.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace {
// One program that both bytecode forms can express: references to variables, functions and
// strings in two blocks, a typed comparison and a branch.
const std::string kProgram = ZasmSampleMain("    call.i helper, 0\n"
                                            "    push.d 2.5\n"
                                            "    push.l -3\n"
                                            "    add.l.d\n"
                                            "    exit.i\n"
                                            ".code second\n"
                                            "    push.s \"world\"\n"
                                            "    push.s \"hello\"\n"
                                            "    push.v self.x\n"
                                            "    pop.v.v other.z\n"
                                            "    call.i show_debug_message, 1\n"
                                            "    call.i helper, 0\n"
                                            "    exit.i\n");

// Newer bytecode only: a function nested in its script's bytecode, with locals.
const char* const kNestedProgram = ".code main args=1 locals=2 argobj\n"
                                   "    push.v local.a\n"
                                   "    pushlocal.v local.b\n"
                                   "    call.i inner, 0\n"
                                   "    popz.v\n"
                                   "    b L1\n"
                                   ".func inner args=1 nolocals\n"
                                   "L1:\n"
                                   "    push.v local.k\n"
                                   "    ret.v\n";

// The general settings carry one of these two format bytes, and the header pass decides from it
// whether the code chunks are read in the newer form: after loading 17, g_CodeTables.newerBytecode
// is true.
constexpr uint8_t kOlderFormat = 14;
constexpr uint8_t kNewerFormat = 17;

// Joins the assembler's messages into one failure text. The check is an EXPECT because a gtest
// ASSERT returns without a value and cannot stand in a function that returns one, so after an
// error the caller still gets the unit and goes on.
ZasmUnit Assemble(std::string_view text, ZasmForm form)
{
    ZasmUnit unit;
    std::vector<ZasmError> errors;
    ZasmOptions options;
    options.form = form;
    bool ok = ZasmAssemble(text, options, unit, errors);
    std::string message;
    for (const ZasmError& e : errors)
        message += e.Text() + "\n";
    EXPECT_TRUE(ok) << message;
    return unit;
}

// The general settings as far as the header pass reads them: format version and an empty room order.
void WriteHeader(GameFileBuilder& b, uint8_t format, std::string_view tag = "GEN8")
{
    b.BeginChunk(tag);
    b.U8(0);
    b.U8(format);
    // Two single bytes and 126 zeros put the next word at body offset 128; with that word and the
    // 44 zeros behind it the body is 176 bytes long.
    b.Zeros(126);
    b.U32(0);
    b.Zeros(44);
    b.EndChunk();
}

// Copies the four bytes instead of casting the pointer, so the offset need not be aligned. The
// caller must keep at + 4 within the vector, as nothing is checked here: in an image of 100 bytes
// the last usable offset is 96.
uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t word;
    std::memcpy(&word, bytes.data() + at, 4);
    return word;
}

// Overwrites in place and never resizes, so offsets taken from a reader of the unedited image
// still fit after an edit. The bounds are the caller's duty, as in WordAt.
void SetWordAt(std::vector<uint8_t>& bytes, size_t at, uint32_t word)
{
    std::memcpy(bytes.data() + at, &word, 4);
}

// Gives a name something to resolve to. The tests that call functions registered with it check
// only the id written into the operand and do not run the code.
void NoBuiltin(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}

// Says whether the code chunk or the chunks of variable and function names come first. Both must
// load, because a chain found in a name chunk may lead to code standing before or after it.
enum class Order { CodeFirst, NamesFirst };

// A game of one program; before writes chunks ahead of the code chunks.
BuiltGameFile BuildProgram(ZasmForm form, Order order, std::string_view text = kProgram,
                           const std::function<void(GameFileBuilder&)>& before = {})
{
    ZasmUnit unit = Assemble(text, form);
    CodeTable code(form);
    code.Add(unit);
    GameFileBuilder b;
    // The format byte has to agree with the form the chunks are written in, since the loader
    // chooses the layout of the code and name chunks by it.
    WriteHeader(b, form == ZasmForm::Newer ? kNewerFormat : kOlderFormat);
    if (before)
        before(b);
    // The string chunk follows the chunks that name strings here; the header pass test writes it
    // first, so the loader may not count on either place.
    WriteCodeChunks(b, code, order == Order::NamesFirst);
    b.StringChunk();
    return b.Finish();
}

// Holds the image being loaded and clears the global tables around each test. Linking, and the
// conversion of older bytecode, write into m_data itself, which is why the tests compare m_data
// with the builder's untouched bytes.
class CodeLoadTest : public LoaderTest {
protected:
    void SetUp() override
    {
        // The reset must come before the registrations, because it calls Function_Free. The
        // built-ins must exist before a load, as a function reference whose name is unknown fails
        // it.
        LoaderTest::SetUp();
        ResetCodeState();
        Function_Add("show_debug_message", NoBuiltin, 1);
        Function_Add("helper", NoBuiltin, 0);
        Function_Add("inner", NoBuiltin, 0);
    }
    void TearDown() override
    {
        // The tables are freed while m_data is still alive, since the member is destroyed only
        // after TearDown has returned.
        ResetCodeState();
        LoaderTest::TearDown();
    }
    // Also used in the middle of tests that load several games. It drops the built-in functions
    // too, so a caller that goes on to load code with calls has to register show_debug_message and
    // helper again; otherwise the load stops at the unknown name.
    static void ResetCodeState()
    {
        Code_FreeTables();
        Script_Init();
        Function_Free();
        Variable_FreeTables();
        Variable_BuiltIn_Shutdown();
        g_LocalsSlotCount = 0;
    }

    // Runs the header pass and the dispatcher over a copy of the bytes, kept for the test.
    bool LoadOnly(const std::vector<uint8_t>& bytes, void (*masterInit)() = nullptr)
    {
        // The loader writes into its input, so it gets a copy and the caller's bytes stay as the
        // reference. A copy no larger than the vector's capacity reuses its storage, which lets
        // one game be loaded over another at the same address.
        m_data = bytes;
        m_linkFault.clear();
        const auto size = static_cast<uint32_t>(m_data.size());
        // The header pass has to succeed before the dispatcher sees the same buffer; when it fails
        // no chunk is dispatched.
        if (!Code_Load(m_data.data(), size, masterInit))
            return false;
        return ProcessGameChunks(m_data.data(), size);
    }

    // Has the chains followed through code entry index, as before it first runs; a fault goes to
    // m_linkFault.
    bool Link(int32_t index)
    {
        // The buffer starts as zeros, so it is an empty string until a failing link writes its
        // reason. A successful link leaves m_linkFault alone: a test that wants to see only a
        // later fault clears it first, as LoadOnly does.
        char fault[512] = {};
        if (Code_LinkEntry(index, fault, sizeof fault))
            return true;
        m_linkFault = fault;
        return false;
    }

    // Loads, then links every code entry as if each ran in turn: in file order, or from the last
    // entry back to the first (the last then has the chains followed through the whole file).
    bool Load(const std::vector<uint8_t>& bytes, void (*masterInit)() = nullptr, bool lastFirst = false)
    {
        if (!LoadOnly(bytes, masterInit))
            return false;
        // The count is read after the load because the load sets it. With three entries, lastFirst
        // links 2, 1, 0 instead of 0, 1, 2. The first failing link ends the loop, so m_linkFault
        // holds that entry's reason.
        const int32_t count = g_CodeTables.codeCount;
        for (int32_t k = 0; k < count; ++k)
            if (!Link(lastFirst ? count - 1 - k : k))
                return false;
        return true;
    }

    // What the load and the links reported.
    std::string Faults() { return DebugText() + m_linkFault; }

    // The words of code entry index after the load.
    std::vector<uint32_t> LoadedWords(uint32_t index) const
    {
        // Returns a copy, so the words of one game can be kept while the tables are reset for the
        // next. The block's size is in bytes, hence the division: 48 bytes give 12 words. An entry
        // without bytecode fails the test and yields an empty list instead of a null access.
        CCode code(static_cast<int32_t>(index));
        EXPECT_NE(code.bytecode, nullptr);
        if (code.bytecode == nullptr)
            return {};
        return {code.bytecode->words, code.bytecode->words + code.bytecode->size / 4};
    }

    // The image as loaded, with the loader's changes in it. It must live as long as the tables
    // filled from it.
    std::vector<uint8_t> m_data;
    std::string m_linkFault;
};

// The id starts at -1 and keeps that value when the lookup stores nothing, so an unknown name
// turns into 0xFFFFFFFF where the tests compare it as an unsigned word.
int32_t FunctionId(const std::string& name)
{
    int32_t id = -1;
    Function_Find(name.c_str(), &id);
    return id;
}

// The reader lists, from the built image, the operand offsets on each name's chain. After the load
// these offsets must hold ids in m_data, and the remaining words must be as built. Running both
// forms in both chunk orders makes sure that neither the layout nor the place of the name chunks
// matters.
TEST_F(CodeLoadTest, LinksEveryReferenceInBothFormsAndChunkOrders)
{
    struct Case {
        const char* name;
        ZasmForm form;
        Order order;
    } cases[] = {
        {"newer, code first", ZasmForm::Newer, Order::CodeFirst},
        {"newer, names first", ZasmForm::Newer, Order::NamesFirst},
        {"older, code first", ZasmForm::Older, Order::CodeFirst},
        {"older, names first", ZasmForm::Older, Order::NamesFirst},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp served only the first round. Later rounds need empty tables and fresh
        // registrations, or names left by the previous form would decide the ids.
        ResetCodeState();
        Function_Add("show_debug_message", NoBuiltin, 1);
        Function_Add("helper", NoBuiltin, 0);
        const BuiltGameFile built = BuildProgram(c.form, c.order);
        const bool newer = c.form == ZasmForm::Newer;
        const GameFileReader reader(built.bytes);
        ASSERT_TRUE(Load(built.bytes)) << DebugText();

        std::set<uint32_t> patched;
        const GameFileReader::VariableChunk variables = reader.Variables(newer);
        ASSERT_EQ(variables.entries.size(), 4u);
        for (const GameFileReader::NameEntry& entry : variables.entries) {
            SCOPED_TRACE(entry.name);
            const int32_t id = Variable_FindSlot(nullptr, entry.name.c_str());
            ASSERT_GE(id, VARIABLE_ID_BASE);
            EXPECT_STREQ(Variable_GetName(0, id), entry.name.c_str());
            ASSERT_EQ(entry.patched.size(), entry.count);
            for (uint32_t at : entry.patched) {
                // The low 27 bits become the id and the top five stay as built. With id 100000,
                // which is 0x186A0, a word 0xA0000014 becomes 0xA00186A0. The link field is wider
                // than the id, but the forward links of this short program leave its upper bits
                // zero, so this mask is enough here.
                EXPECT_EQ(WordAt(m_data, at), (WordAt(built.bytes, at) & 0xF8000000u) | uint32_t(id));
                patched.insert(at);
            }
        }
        const GameFileReader::FunctionChunk functions = reader.Functions(newer);
        ASSERT_EQ(functions.entries.size(), 2u);
        for (const GameFileReader::NameEntry& entry : functions.entries) {
            SCOPED_TRACE(entry.name);
            EXPECT_EQ(entry.count, 2u);
            for (uint32_t at : entry.patched) {
                // A function operand has no flag bits to keep: the whole word is replaced by the
                // id.
                EXPECT_EQ(WordAt(m_data, at), uint32_t(FunctionId(entry.name)));
                patched.insert(at);
            }
        }
        // The offsets are kept in a set, so the sizes agree only if no link was missed and no
        // operand lies on the chains of two names.
        EXPECT_EQ(patched.size(), built.chainLinks.size()) << "every link the builder wrote was patched";

        // Nothing else changed, except the instruction words of older bytecode.
        std::set<uint32_t> codeWords;
        // Conversion of older bytecode rewrites instruction words inside these ranges, so a change
        // there is expected. In the newer form the ranges excuse nothing, and a changed word must
        // be a chain operand.
        for (const GameFileReader::CodeEntry& entry : reader.CodeEntries(newer))
            for (uint32_t at = entry.bytecode; at < entry.bytecode + entry.length; at += 4)
                codeWords.insert(at);
        for (size_t at = 0; at < m_data.size(); at += 4) {
            if (WordAt(m_data, at) == WordAt(built.bytes, at) || patched.count(uint32_t(at)) != 0)
                continue;
            EXPECT_TRUE(!newer && codeWords.count(uint32_t(at)) != 0) << "changed word at offset " << at;
        }
    }
}

TEST_F(CodeLoadTest, ChainsThatRunBackwardsAreFollowed)
{
    // The chains of x and of show_debug_message are rewritten to start at their last reference and
    // step back: variable links are then negative distances, function links wrap around.
    for (ZasmForm form : {ZasmForm::Newer, ZasmForm::Older}) {
        const bool newer = form == ZasmForm::Newer;
        SCOPED_TRACE(newer ? "newer" : "older");
        ResetCodeState();
        Function_Add("show_debug_message", NoBuiltin, 1);
        Function_Add("helper", NoBuiltin, 0);
        const BuiltGameFile built = BuildProgram(form, Order::CodeFirst);
        const GameFileReader reader(built.bytes);
        std::vector<uint8_t> bytes = built.bytes;
        // The link takes the low 28 bits of a variable operand in the newer form and the low 29 in
        // the older one; the bits above it are flags that linking must carry over.
        const uint32_t linkBits = newer ? 0x0FFFFFFFu : 0x1FFFFFFFu;

        const GameFileReader::NameEntry x = reader.Variables(newer).entries.at(0);
        ASSERT_EQ(x.name, "x");
        ASSERT_EQ(x.patched.size(), 3u);
        // The newer variable chunk begins with three counts, 12 bytes, and the older one directly
        // with its entries. The first reference stands 16 bytes into a newer entry and 8 bytes
        // into an older one.
        const uint32_t xEntry = reader.Get("VARI").body + (newer ? 12 : 0);
        // The field names the instruction, while patched holds the offsets of operands, one word
        // further on; hence the 4 taken off.
        SetWordAt(bytes, xEntry + (newer ? 16 : 8), x.patched.back() - 4);
        // Testing before decrementing lets the unsigned index reach 0 without wrapping. Each
        // operand is pointed at the one before it, and the first gets 0. For operands at 100 and
        // 140 the distance 100 - 140 wraps to 0xFFFFFFD8, and a 28-bit link keeps 0x0FFFFFD8,
        // which is -40 when its top bit is read as the sign.
        for (size_t k = x.patched.size(); k-- > 0;) {
            const uint32_t distance = k == 0 ? 0 : x.patched[k - 1] - x.patched[k];
            const uint32_t old = WordAt(bytes, x.patched[k]);
            SetWordAt(bytes, x.patched[k], (old & ~linkBits) | (distance & linkBits));
        }
        const GameFileReader::NameEntry f = reader.Functions(newer).entries.at(0);
        ASSERT_EQ(f.name, "show_debug_message");
        const uint32_t fEntry = reader.Get("FUNC").body + (newer ? 4 : 0);
        // Unlike a variable entry, a newer function entry names the operand itself; only the older
        // form names the instruction 4 bytes before it.
        SetWordAt(bytes, fEntry + 8, f.patched.back() - (newer ? 0 : 4));
        // The chain has two references, so one backward link and a closing 0 rewrite it fully.
        // Function links use all 32 bits, and the wrapped difference is stored without a mask.
        SetWordAt(bytes, f.patched[1], f.patched[0] - f.patched[1]);
        SetWordAt(bytes, f.patched[0], 0);

        ASSERT_TRUE(Load(bytes)) << DebugText();
        const auto xId = uint32_t(Variable_FindSlot(nullptr, "x"));
        // The flags are taken with the complement of the full link mask. A negative link has its
        // upper bits set, and with the narrower id mask those would pass for flags.
        for (uint32_t at : x.patched)
            EXPECT_EQ(WordAt(m_data, at), (WordAt(built.bytes, at) & ~linkBits) | xId)
                << at << ": the link's sign bits do not stay as flags";
        for (uint32_t at : f.patched)
            EXPECT_EQ(WordAt(m_data, at), uint32_t(FunctionId("show_debug_message"))) << at;
    }
}

// Thousands of blocks, each referring to a few of many variables and to a function, so that every
// chain crosses megabytes of code.
std::string ManyBlocksProgram()
{
    // A block is 40 pushes and 40 pops of 8 bytes each, a call of 8, and two instructions of 4,
    // together 656 bytes; 2500 blocks make about 1.6 MB. The pushes run through 97 names and the
    // pops through the first 89 of them, so a name returns again and again down to the end of the
    // code.
    std::string text;
    for (int block = 0; block < 2500; ++block) {
        text += ".code b" + std::to_string(block) + "\n";
        for (int k = 0; k < 40; ++k)
            text += "    push.v self.v" + std::to_string((block + k) % 97) + "\n    pop.v.v self.v" +
                    std::to_string((block * 7 + k) % 89) + "\n";
        text += "    call.i helper, 0\n    popz.v\n    exit.i\n";
    }
    return text;
}

// Linking is lazy: the load only prepares the chains, and linking an entry follows them as far as
// that entry's end. The test sees this in which operands have changed after each step, and then
// checks what a broken link does to the entries before and after it.
TEST_F(CodeLoadTest, ChainsAreFollowedOnlyThroughTheCodeAskedFor)
{
    const BuiltGameFile built = BuildProgram(ZasmForm::Newer, Order::CodeFirst, ManyBlocksProgram());
    const GameFileReader reader(built.bytes);
    const std::vector<GameFileReader::CodeEntry> entries = reader.CodeEntries(true);
    const GameFileReader::CodeEntry& first = entries.front();
    const GameFileReader::CodeEntry& last = entries.back();
    std::vector<uint32_t> sites; // every operand a chain writes, with its id after linking
    for (const GameFileReader::NameEntry& entry : reader.Variables(true).entries)
        sites.insert(sites.end(), entry.patched.begin(), entry.patched.end());
    for (const GameFileReader::NameEntry& entry : reader.Functions(true).entries)
        sites.insert(sites.end(), entry.patched.begin(), entry.patched.end());
    // Returns how many chain operands inside one entry differ from the built image, and how many
    // there are. An operand whose id equalled the link it replaces would count as unchanged.
    const auto changedIn = [&](const GameFileReader::CodeEntry& code) {
        size_t changed = 0, all = 0;
        for (uint32_t at : sites)
            if (at >= code.bytecode && at < code.bytecode + code.length) {
                ++all;
                changed += WordAt(m_data, at) != WordAt(built.bytes, at);
            }
        return std::make_pair(changed, all);
    };

    ASSERT_TRUE(LoadOnly(built.bytes)) << DebugText();
    EXPECT_EQ(m_data, built.bytes) << "the load follows no chain";
    ASSERT_TRUE(Link(0)) << m_linkFault;
    const auto [firstChanged, firstSites] = changedIn(first);
    EXPECT_GT(firstSites, 0u);
    EXPECT_EQ(firstChanged, firstSites) << "every reference of the code asked for holds its id";
    EXPECT_EQ(changedIn(last).first, 0u) << "code megabytes further on is not touched";
    ASSERT_TRUE(Link(int32_t(entries.size()) - 1)) << m_linkFault;
    const auto [lastChanged, lastSites] = changedIn(last);
    EXPECT_EQ(lastChanged, lastSites);
    ASSERT_TRUE(Link(0)) << "code linked before stays linked";

    // A chain broken in the last block: the code before it runs, the last block is refused, and so
    // is every block after the fault once the walk has stopped there.
    const uint32_t brokenAt = [&] {
        for (const GameFileReader::NameEntry& entry : reader.Variables(true).entries)
            for (uint32_t at : entry.patched)
                if (at >= last.bytecode && at != entry.patched.back())
                    return at;
        return 0u;
    }();
    ASSERT_NE(brokenAt, 0u) << "a variable reference with a link in the last block";
    std::vector<uint8_t> broken = built.bytes;
    // Only the 28 link bits are replaced. The new distance, 134217712 bytes, has the field's top
    // bit clear, so it counts as a forward step, far beyond the end of the image.
    SetWordAt(broken, brokenAt, (WordAt(broken, brokenAt) & ~0x0FFFFFFFu) | 0x07FFFFF0u);
    ASSERT_TRUE(LoadOnly(broken)) << "a bad chain does not fail the load";
    EXPECT_TRUE(Link(0)) << m_linkFault;
    EXPECT_FALSE(Link(int32_t(entries.size()) - 1));
    EXPECT_NE(m_linkFault.find("lies outside the bytecode"), std::string::npos) << m_linkFault;
    m_linkFault.clear();
    EXPECT_FALSE(Link(int32_t(entries.size()) - 1));
    EXPECT_NE(m_linkFault.find("lies outside the bytecode"), std::string::npos) << "asked again: " << m_linkFault;

    // The same fault met by the read for code asked for at the end first: the code at the start,
    // read before the fault but not yet linked, is not linked after it either.
    ASSERT_TRUE(LoadOnly(broken)) << DebugText();
    m_linkFault.clear();
    EXPECT_FALSE(Link(int32_t(entries.size()) - 1));
    m_linkFault.clear();
    EXPECT_FALSE(Link(0));
    EXPECT_NE(m_linkFault.find("lies outside the bytecode"), std::string::npos) << m_linkFault;
    // Comparing with the sound image is still right, since the broken one differs from it only in
    // the last block.
    EXPECT_EQ(changedIn(first).first, 0u) << "nothing is written after a fault";
}

// Code asked for first at the end of the file has every chain read through the file before it, but
// only its own part of the file written: the code before it keeps its bytes until it is asked for.
TEST_F(CodeLoadTest, CodeAskedForAtTheEndWritesNothingBeforeIt)
{
    const BuiltGameFile built = BuildProgram(ZasmForm::Newer, Order::CodeFirst, ManyBlocksProgram());
    const GameFileReader reader(built.bytes);
    const std::vector<GameFileReader::CodeEntry> entries = reader.CodeEntries(true);
    // Makes sure that the program is large enough for the test to mean something: over a megabyte
    // lies between the first entry and the last.
    ASSERT_GT(entries.back().bytecode - entries.front().bytecode, 1u << 20);
    ASSERT_TRUE(LoadOnly(built.bytes)) << DebugText();
    // Filled after the load, because variable names get their ids there. A variable operand keeps
    // its four upper bits, while a function operand is the bare id.
    std::map<uint32_t, uint32_t> ids; // every operand a chain writes, with the id it must hold
    for (const GameFileReader::NameEntry& entry : reader.Variables(true).entries)
        for (uint32_t at : entry.patched)
            ids[at] = (WordAt(built.bytes, at) & ~0x0FFFFFFFu) | uint32_t(Variable_FindSlot(nullptr, entry.name.c_str()));
    for (const GameFileReader::NameEntry& entry : reader.Functions(true).entries)
        for (uint32_t at : entry.patched)
            ids[at] = uint32_t(FunctionId(entry.name));
    // Walks the ordered map over the half-open range from, to and counts operands that hold their
    // id, operands still as built, and operands in total. Comparing either of the first two with
    // the total tells whether a whole range is linked or untouched.
    const auto holdIds = [&](uint32_t from, uint32_t to) {
        size_t linked = 0, unlinked = 0, sites = 0;
        for (auto it = ids.lower_bound(from); it != ids.end() && it->first < to; ++it) {
            ++sites;
            linked += WordAt(m_data, it->first) == it->second;
            unlinked += WordAt(m_data, it->first) == WordAt(built.bytes, it->first);
        }
        return std::make_tuple(linked, unlinked, sites);
    };
    const GameFileReader::CodeEntry& last = entries.back();
    // Half of 2500 entries is 1250, and each block has 40 + 40 + 1 = 81 references, so the range
    // before this offset holds 101250 of them, well over the 1000 asked for below.
    const uint32_t firstHalfEnd = entries[entries.size() / 2].bytecode;

    ASSERT_TRUE(Link(int32_t(entries.size()) - 1)) << m_linkFault;
    const auto [lastLinked, lastUnlinked, lastSites] = holdIds(last.bytecode, last.bytecode + last.length);
    EXPECT_GT(lastSites, 0u);
    EXPECT_EQ(lastLinked, lastSites) << "every reference of the code asked for holds its id";
    const auto [earlyLinked, earlyUnlinked, earlySites] = holdIds(0, firstHalfEnd);
    EXPECT_GT(earlySites, 1000u);
    EXPECT_EQ(earlyUnlinked, earlySites) << "the first half of the code is not written";

    // Each entry asked for afterwards, from the front, holds its ids: the chains were read already.
    for (int32_t k = 0; k < int32_t(entries.size()); ++k)
        ASSERT_TRUE(Link(k)) << k << ": " << m_linkFault;
    // After the loop no operand may be left over. The whole range has 2500 * 81 = 202500
    // references, the number of links the builder must have recorded.
    const auto [allLinked, allUnlinked, allSites] = holdIds(0, uint32_t(built.bytes.size()));
    EXPECT_EQ(allLinked, allSites);
    EXPECT_EQ(allSites, built.chainLinks.size());
}

// A code table that lists its entries out of file order links the same words as one in file order.
TEST_F(CodeLoadTest, EntriesListedOutOfFileOrderAreLinkedAlike)
{
    for (ZasmForm form : {ZasmForm::Newer, ZasmForm::Older}) {
        SCOPED_TRACE(form == ZasmForm::Newer ? "newer" : "older");
        const BuiltGameFile built = BuildProgram(form, Order::CodeFirst);
        const GameFileReader reader(built.bytes);
        // The chunk body starts with the entry count, and the table of entry offsets follows it;
        // the check below reads the count back to be sure that there are two entries to swap.
        const uint32_t table = reader.Get("CODE").body + 4;
        ASSERT_EQ(reader.U32(table - 4), 2u);
        std::vector<uint8_t> swapped = built.bytes;
        SetWordAt(swapped, table, WordAt(built.bytes, table + 4));
        SetWordAt(swapped, table + 4, WordAt(built.bytes, table));

        ASSERT_TRUE(Load(built.bytes)) << Faults();
        std::vector<uint8_t> inOrder = m_data;
        // There is no reset between the two loads, so the comparison also needs the second load to
        // give the names the same ids as the first.
        ASSERT_TRUE(Load(swapped)) << Faults();
        // The images differ in the two swapped table words by construction. Taking those words
        // over leaves only differences that come from linking.
        SetWordAt(inOrder, table, WordAt(swapped, table));
        SetWordAt(inOrder, table + 4, WordAt(swapped, table + 4));
        EXPECT_NE(m_data, swapped) << "the references were linked";
        EXPECT_EQ(m_data, inOrder);
    }
}

std::vector<std::string>& MarksCalled()
{
    // A built-in receives no context of the test's own, so the record has to be static. It
    // outlives the test body, and whoever uses it must clear it first.
    static std::vector<std::string> calls;
    return calls;
}

// Leaves a trace of its own, so that the test can tell which built-in an operand led to when the
// code ran.
void MarkA(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    MarksCalled().push_back("mark_a");
}

// The counterpart for the second game; were an old link still in use, the wrong one of the two
// names would be recorded.
void MarkB(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    MarksCalled().push_back("mark_b");
}

// Two games loaded one after the other into the same memory, as a process that loads one game per
// test does: each has as many code entries laid out the same way, and calls a built-in of its own.
// The second game's code runs its own built-in: what the first game linked and verified stands for
// nothing of the second.
TEST_F(CodeLoadTest, ASecondGameLoadedIntoTheFirstsMemoryHasItsOwnCodeLinked)
{
    // Both are registered for all three loads and get different ids, so a wrongly kept link would
    // still call a valid function and show up only in the recorded names.
    Function_Add("mark_a", MarkA, 0);
    Function_Add("mark_b", MarkB, 0);
    const auto game = [](const char* mark) {
        return BuildProgram(ZasmForm::Newer, Order::CodeFirst,
                            std::string(".code main\n    call.i ") + mark + ", 0\n    popz.v\n    exit.i\n");
    };
    const BuiltGameFile first = game("mark_a");
    const BuiltGameFile second = game("mark_b");
    // The names are equally long, which makes the images equally large and alike in layout. This
    // is what makes leftovers from the previous game look valid, and it lets the vector keep its
    // storage when the next image is copied in.
    ASSERT_EQ(first.bytes.size(), second.bytes.size());
    MarksCalled().clear();
    for (const BuiltGameFile* built : {&first, &second, &first}) {
        // Loads without linking: following the chains is left to running the code, which is the
        // path under test. The first game comes back as the third, so a return to bytes seen
        // earlier is covered too.
        ASSERT_TRUE(LoadOnly(built->bytes)) << DebugText();
        const uint8_t* memory = m_data.data();
        CCode code(0);
        RValue result{};
        VM_ExecCode(&code, nullptr, nullptr, &result, nullptr, 0, nullptr);
        EXPECT_EQ(m_data.data(), memory) << "the game stays where it was loaded";
    }
    EXPECT_EQ(MarksCalled(), (std::vector<std::string>{"mark_a", "mark_b", "mark_a"}));
}

TEST_F(CodeLoadTest, ChainsAcrossMegabytesOfCodeAreFollowedForwardsAndBackwards)
{
    // The chain of v0 is rewritten to run from its last reference back to its first.
    const std::string text = ManyBlocksProgram();
    for (ZasmForm form : {ZasmForm::Newer, ZasmForm::Older}) {
        const bool newer = form == ZasmForm::Newer;
        SCOPED_TRACE(newer ? "newer" : "older");
        ResetCodeState();
        Function_Add("helper", NoBuiltin, 0);
        const BuiltGameFile built = BuildProgram(form, Order::CodeFirst, text);
        ASSERT_GT(built.bytes.size(), 1u << 20);
        const GameFileReader reader(built.bytes);
        std::vector<uint8_t> bytes = built.bytes;
        const uint32_t linkBits = newer ? 0x0FFFFFFFu : 0x1FFFFFFFu;
        const GameFileReader::VariableChunk variables = reader.Variables(newer);
        const auto v0 = std::find_if(variables.entries.begin(), variables.entries.end(),
                                     [](const GameFileReader::NameEntry& e) { return e.name == "v0"; });
        ASSERT_NE(v0, variables.entries.end());
        ASSERT_GT(v0->patched.back() - v0->patched.front(), 1u << 20);
        // The entry's offset is the chunk header plus its index times the entry size. In the newer
        // form entry 3 lies at 12 + 3 * 20 = 72 from the start of the body.
        const uint32_t v0Entry =
            reader.Get("VARI").body + (newer ? 12 : 0) + uint32_t(v0 - variables.entries.begin()) * (newer ? 20 : 12);
        // The chain now starts in the last block, where v0 is pushed at k = 23, and ends in block
        // 0, where it is the first variable used. Following it therefore means stepping back
        // across the whole code.
        SetWordAt(bytes, v0Entry + (newer ? 16 : 8), v0->patched.back() - 4);
        for (size_t k = v0->patched.size(); k-- > 0;) {
            const uint32_t distance = k == 0 ? 0 : v0->patched[k - 1] - v0->patched[k];
            SetWordAt(bytes, v0->patched[k], (WordAt(bytes, v0->patched[k]) & ~linkBits) | (distance & linkBits));
        }

        // Code that runs from the end of the file first has every chain followed, backwards too.
        ASSERT_TRUE(Load(bytes, nullptr, true)) << Faults();
        size_t links = 0;
        for (const GameFileReader::NameEntry& entry : variables.entries) {
            const auto id = uint32_t(Variable_FindSlot(nullptr, entry.name.c_str()));
            for (uint32_t at : entry.patched)
                ASSERT_EQ(WordAt(m_data, at), (WordAt(built.bytes, at) & ~linkBits) | id) << entry.name << " at " << at;
            links += entry.patched.size();
        }
        for (const GameFileReader::NameEntry& entry : reader.Functions(newer).entries) {
            for (uint32_t at : entry.patched)
                ASSERT_EQ(WordAt(m_data, at), uint32_t(FunctionId(entry.name))) << entry.name << " at " << at;
            links += entry.patched.size();
        }
        EXPECT_EQ(links, built.chainLinks.size());

        // Run from the front, the code at the start is handed out before the chain of v0 comes
        // back to it: the chain is refused rather than changing code that may have run.
        ASSERT_TRUE(LoadOnly(bytes)) << DebugText();
        ASSERT_TRUE(Link(0)) << m_linkFault;
        EXPECT_FALSE(Link(g_CodeTables.codeCount - 1));
        EXPECT_NE(m_linkFault.find("the references to variable v0 step back"), std::string::npos) << m_linkFault;
    }
}

TEST_F(CodeLoadTest, OlderBytecodeBecomesTheNewerFormOfTheSameProgram)
{
    const BuiltGameFile older = BuildProgram(ZasmForm::Older, Order::CodeFirst);
    const BuiltGameFile newer = BuildProgram(ZasmForm::Newer, Order::CodeFirst);
    ASSERT_TRUE(Load(older.bytes)) << DebugText();
    // The converted words are copied out before the reset and the second load replace the tables
    // and the image.
    const std::vector<uint32_t> convertedMain = LoadedWords(0);
    const std::vector<uint32_t> convertedSecond = LoadedWords(1);

    ResetCodeState();
    Function_Add("show_debug_message", NoBuiltin, 1);
    Function_Add("helper", NoBuiltin, 0);
    ASSERT_TRUE(Load(newer.bytes)) << DebugText();
    // The operands can be equal only because both loads give the same names the same ids; the
    // instruction words can be equal only if conversion yields what the assembler writes for the
    // newer form.
    EXPECT_EQ(convertedMain, LoadedWords(0));
    EXPECT_EQ(convertedSecond, LoadedWords(1));
    ASSERT_GE(convertedMain.size(), 10u);
    // Word 12 is the instruction at byte 48. The older form has one opcode per comparison kind,
    // and the newer one has opcode 0x15 with the kind in bits 8 to 15, here 3.
    EXPECT_EQ(convertedMain[12], 0x15550300u) << "set.v.v eq: the comparison kind moved into the word";
}

// Only the low five bits of the top byte are the opcode to convert; the upper three stay. So 0xDA,
// which is 0xC0 with opcode 0x1A, becomes 0xD9, which is 0xC0 with 0x19. The listed words are
// fixed by hand, and the loop afterwards compares the whole opcode range with the assembler's own
// conversion.
TEST_F(CodeLoadTest, ConvertsEachOlderOpcodeAsTheAssemblerDoes)
{
    struct Case {
        uint32_t old;
        uint32_t converted;
    } cases[] = {
        {0x11550000, 0x15550100},                                                     // typed comparison kind 1
        {0x16550000, 0x15550600},                                                     // kind 6
        {0x16550A00, 0x15550600},                                                     // the old kind byte is replaced
        {0x17000000, 0x16000000}, {0x1F000000, 0x1F000000}, {0xFFFF0000, 0xFFFF0000}, // a break word keeps its opcode
        {0x01220000, 0x05220000}, {0xDA020001, 0xD9020001}, // call with operand: the upper opcode bits stay
        {0x9E020000, 0x9D020000},                           // exit
        {0x00000000, 0x00000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.old);
        EXPECT_EQ(ConvertOldWord(c.old), c.converted);
    }
    // Every opcode byte, with and without type and immediate bits, agrees with the assembler's own
    // conversion table.
    for (uint32_t opcode = 0; opcode < 256; ++opcode)
        for (uint32_t low : {0x00000000u, 0x00570A0Bu, 0x00FFFFFFu}) {
            const uint32_t word = opcode << 24 | low;
            EXPECT_EQ(ConvertOldWord(word), ZasmConvertOlderWord(word)) << std::hex << word;
        }
}

TEST_F(CodeLoadTest, InstructionWalkUsesTheInterpretersOperandSizes)
{
    struct Case {
        uint32_t word;
        uint64_t next;
    } cases[] = {
        {0x45550000, 8},  // pop.v.v with its variable operand
        {0x05550000, 4},  // popv: no operand
        {0xC0000000, 12}, // push.d
        {0xC0030000, 12}, // push.l
        {0xC0070000, 8},  // push.ds: a 4-byte operand, as the interpreter reads it
        {0xC0080000, 4},  // .~ has none
        {0xC00F0000, 4},  // .e has none
        {0xB6000001, 4},  // branch
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        // One word is enough, since the length of an instruction follows from its own bits and the
        // operand is not read.
        uint8_t code[4];
        std::memcpy(code, &c.word, 4);
        EXPECT_EQ(NextInstructionOffset(code, 0), c.next);
        // Bit 30 tells whether an operand follows, and bits 16 to 19 give its type and thus its
        // size. 0xC0000000 has the bit set and type 0 with 8 bytes, so the next instruction is at
        // 12; 0x05550000 has it clear, so its type adds nothing and the result is 4.
        EXPECT_EQ(uint64_t{4} + ((c.word >> 30) & 1) * ZasmOperandSize((c.word >> 16) & 0xF), c.next);
    }
    // The type is four bits wide, so these sixteen values are the whole range; the interpreter and
    // the assembler must agree on each, or the walk would lose its place in the code.
    for (uint32_t type = 0; type < 16; ++type)
        EXPECT_EQ(uint32_t(GetVMTypeSize(type)), ZasmOperandSize(static_cast<uint8_t>(type))) << type;
}

TEST_F(CodeLoadTest, OlderBlockWhoseLastOperandRunsPastItsEndIsRefused)
{
    // push.d needs 8 operand bytes; only 4 follow.
    uint32_t words[] = {0x9E020000, 0xC0000000, 0};
    // The block is 12 bytes long and the push at offset 4 would end at 16, so it is refused.
    // Conversion works in place from the front, which is why a refused block may already be partly
    // converted.
    EXPECT_FALSE(ConvertOldCode(reinterpret_cast<uint8_t*>(words), sizeof words));
    EXPECT_EQ(words[0], 0x9D020000u) << "the whole instructions before it are converted";
    // The same push with its full operand: 4 + 4 + 8 = 16 bytes, exactly the size of the block.
    uint32_t whole[] = {0x11550000, 0xC0000000, 0, 0x3FF80000};
    EXPECT_TRUE(ConvertOldCode(reinterpret_cast<uint8_t*>(whole), sizeof whole));
    EXPECT_EQ(whole[0], 0x15550100u);
    EXPECT_EQ(whole[3], 0x3FF80000u) << "operands are not converted";
    EXPECT_FALSE(ConvertOldCode(reinterpret_cast<uint8_t*>(whole), 10)) << "a block that ends inside a word";
}

TEST_F(CodeLoadTest, HeaderPassReadsItsChunksWhereverTheyStand)
{
    // The variables stand before the general settings and the code: the variable chunk is still
    // read with the newer form, after the master initialisation has named the built-in variables.
    static int s_inits = 0;
    // The counter is static because the load takes a plain function pointer, and only a lambda
    // without captures converts to one. It is set back here so that repeated runs in one process
    // start from zero.
    s_inits = 0;
    auto masterInit = [] {
        ++s_inits;
        Variable_BuiltIn_Add("y", nullptr, nullptr);
    };
    ZasmUnit unit = Assemble(kProgram, ZasmForm::Newer);
    CodeTable code(ZasmForm::Newer);
    code.Add(unit);
    GameFileBuilder b;
    b.StringChunk();
    // The names come before the settings that tell which form they have, so a loader reading
    // chunks strictly in file order could not know their layout yet.
    WriteVariables(b, code);
    WriteHeader(b, kNewerFormat);
    WriteFunctions(b, code);
    WriteCode(b, code);
    const BuiltGameFile built = b.Finish();
    ASSERT_TRUE(Load(built.bytes, masterInit)) << DebugText();
    EXPECT_EQ(s_inits, 1);
    // The log shows the stages in the order the header pass takes them, not in file order:
    // strings, settings and master initialisation, functions, code, and variables last.
    EXPECT_NE(ErrorText().find("ID_STRG\nGet Header Information\nInitZVLFunctions\nCode_Load()\nVARI_Load()\n"),
              std::string::npos)
        << ErrorText();

    const GameFileReader reader(built.bytes);
    for (const GameFileReader::NameEntry& entry : reader.Variables(true).entries) {
        // The master initialisation adds y as a built-in variable before the variable names are
        // resolved, so its references must carry the built-in's id and not a newly allocated one.
        const int32_t expected =
            entry.name == "y" ? Variable_BuiltIn_Find("y") : Variable_FindSlot(nullptr, entry.name.c_str());
        SCOPED_TRACE(entry.name);
        ASSERT_GE(expected, 0);
        for (uint32_t at : entry.patched)
            EXPECT_EQ(WordAt(m_data, at) & 0x07FFFFFFu, uint32_t(expected));
    }
    EXPECT_TRUE(g_CodeTables.codePresent);
    EXPECT_EQ(g_CodeTables.codeCount, 2);
    EXPECT_TRUE(g_CodeTables.newerBytecode);
    EXPECT_EQ(g_CodeChunks.variableWords, reader.Get("VARI").length / 4);

    // The header pass also takes the general settings under their other two tags.
    for (const char* tag : {"GEN7", "GENL"}) {
        SCOPED_TRACE(tag);
        // The log is compared as a whole below, so the lines of the previous pass have to go
        // first.
        ClearConsoles();
        GameFileBuilder other;
        WriteHeader(other, kNewerFormat, tag);
        // The header pass is called directly, without the dispatcher, as this image has no code to
        // load. The bytes are still kept in m_data, so that they outlast the temporary that Finish
        // returns.
        m_data = other.Finish().bytes;
        EXPECT_TRUE(Code_Load(m_data.data(), uint32_t(m_data.size())));
        EXPECT_TRUE(g_CodeTables.newerBytecode);
        EXPECT_EQ(ErrorText(), "Get Header Information\nInitZVLFunctions\n");
    }
}

TEST_F(CodeLoadTest, StringTableEntriesAreTheTexts)
{
    const BuiltGameFile built = BuildProgram(ZasmForm::Newer, Order::CodeFirst);
    ASSERT_TRUE(Load(built.bytes));
    const std::vector<std::string> strings = GameFileReader(built.bytes).Strings();
    ASSERT_EQ(g_CodeChunks.stringCount, strings.size());
    ASSERT_EQ(g_StringCount, int32_t(strings.size()));
    for (size_t i = 0; i < strings.size(); ++i)
        EXPECT_STREQ(g_ppStrings[i], strings[i].c_str());
    // push.s "world" in the second block names the string by its index.
    const std::vector<uint32_t> second = LoadedWords(1);
    // A push of a string takes two words, the instruction and the string's index, so the first two
    // pushes have their indexes in words 1 and 3.
    EXPECT_STREQ(g_ppStrings[second[1]], "world");
    EXPECT_STREQ(g_ppStrings[second[3]], "hello");

    Code_FreeTables();
    EXPECT_EQ(g_ppStrings, nullptr) << "no table outlives the file";
    EXPECT_EQ(g_StringCount, 0);
}

TEST_F(CodeLoadTest, VariableCountsComeFromTheNewerHeader)
{
    struct Case {
        uint32_t globals, instances, locals;
        uint32_t expectedInstances;
    } cases[] = {{3, 4, 2, 4}, {1, 0, 4, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instances);
        ResetCodeState();
        Function_Add("show_debug_message", NoBuiltin, 1);
        Function_Add("helper", NoBuiltin, 0);
        ZasmUnit unit = Assemble(kProgram, ZasmForm::Newer);
        CodeTable code(ZasmForm::Newer);
        code.Add(unit);
        // The counts are set by hand and need not match what the program uses. They come through
        // the load as given, except that the case with an instance count of 0 ends with 2.
        code.globalCount = c.globals;
        code.instanceCount = c.instances;
        code.localSlotCount = c.locals;
        GameFileBuilder b;
        WriteHeader(b, kNewerFormat);
        WriteCodeChunks(b, code);
        ASSERT_TRUE(Load(b.Finish().bytes)) << DebugText();
        EXPECT_EQ(g_CodeChunks.globalCount, c.globals);
        EXPECT_EQ(g_CodeChunks.instanceCount, c.expectedInstances);
        EXPECT_EQ(g_CodeChunks.localsSlotCount, c.locals);
        EXPECT_EQ(g_LocalsSlotCount, int32_t(c.locals));
    }
}

TEST_F(CodeLoadTest, TheGlobalKindEntriesAreTheGlobalVariables)
{
    // An instance variable takes the first script-variable id and a global shares a built-in
    // variable's name: the globals are the entries of the global kind, with the ids the code uses.
    const char* const program = ".code main\n"
                                "    push.v self.hp\n"
                                "    push.v global.score\n"
                                "    push.v global.best\n"
                                "    push.v self.best\n"
                                "    exit.i\n";
    // The built-in variables must be known before the load, so that global.score resolves to the
    // built-in of that name.
    Variable_BuiltIn_Init();
    ASSERT_TRUE(Load(BuildProgram(ZasmForm::Newer, Order::CodeFirst, program).bytes)) << DebugText();
    const std::vector<uint32_t> words = LoadedWords(0);
    // Each push takes two words, so the operands are words 1, 3, 5 and 7, in the order hp, score,
    // best, best. Masking with the low 27 bits leaves the id without its flags.
    const auto idAt = [&](size_t word) { return static_cast<int32_t>(words[word] & 0x07FFFFFFu); };
    EXPECT_EQ(idAt(3), Variable_BuiltIn_Find("score"));
    EXPECT_EQ(Variable_Global_Slots(), (std::vector<int32_t>{idAt(3), idAt(5)}));
    EXPECT_EQ(idAt(5), Variable_FindSlot(nullptr, "best"));
    EXPECT_EQ(idAt(7), idAt(5)) << "one numbering for instance and global variables";
    // hp is met first in the code and gets the lower id although it is not a global; the list of
    // globals therefore cannot be a plain range of ids counted from the first.
    EXPECT_GT(idAt(5), idAt(1));

    // A game loaded next starts afresh. Older bytecode names no kinds: each of its names may be a
    // global, so each is a global slot, kept by saved games.
    ResetCodeState();
    ASSERT_TRUE(Load(
        BuildProgram(ZasmForm::Newer, Order::CodeFirst, ".code main\n    push.v global.other\n    exit.i\n").bytes))
        << DebugText();
    EXPECT_EQ(Variable_Global_Slots(), (std::vector<int32_t>{Variable_FindSlot(nullptr, "other")}));
    ResetCodeState();
    Variable_BuiltIn_Init();
    ASSERT_TRUE(Load(BuildProgram(ZasmForm::Older, Order::CodeFirst, program).bytes)) << DebugText();
    const std::vector<uint32_t> older = LoadedWords(0);
    std::vector<int32_t> slots = Variable_Global_Slots();
    // Only which ids are in the list matters here, not their order, so both lists are sorted. Word
    // 7 is left out below because it names best again.
    std::sort(slots.begin(), slots.end());
    std::vector<int32_t> named;
    for (size_t word : {1, 3, 5})
        named.push_back(static_cast<int32_t>(older[word] & 0x07FFFFFFu));
    std::sort(named.begin(), named.end());
    EXPECT_EQ(slots, named);
    EXPECT_EQ(named.front(), Variable_BuiltIn_Find("score"));
}

TEST_F(CodeLoadTest, ShortVariableChunks)
{
    // Newer: a chunk of 31 bytes or less holds no variable: the tables are reset, nothing is patched.
    ZasmUnit unit = Assemble(".code main\n    exit.i\n", ZasmForm::Newer);
    CodeTable code(ZasmForm::Newer);
    code.Add(unit);
    GameFileBuilder b;
    WriteHeader(b, kNewerFormat);
    WriteCode(b, code);
    // Three counts and 16 zeros make 28 bytes. One entry would need 12 + 20 = 32, so the chunk
    // ends before its first entry is complete.
    b.BeginChunk("VARI");
    b.U32(9);
    b.U32(9);
    b.U32(9);
    b.Zeros(16);
    b.EndChunk();
    // Allocated before the load to show that even a chunk without variables clears the names left
    // from earlier.
    Variable_FindOrAllocSlot(nullptr, "left_over");
    EXPECT_TRUE(Load(b.Finish().bytes)) << DebugText();
    // The only name left is the property the loader gives the global object.
    EXPECT_EQ(g_VariableNames.count, 1);
    EXPECT_GE(Variable_FindSlot(nullptr, "ObjectContainer"), 0);
    EXPECT_EQ(Variable_FindSlot(nullptr, "left_over"), -1);
    // The chunk's header says 9, but a chunk this short is not read at all, so the count stays at
    // zero.
    EXPECT_EQ(g_CodeChunks.globalCount, 0u);

    // Older: a single variable makes a chunk of 12 bytes; its references are still linked.
    ResetCodeState();
    const BuiltGameFile older = BuildProgram(ZasmForm::Older, Order::CodeFirst,
                                             ".code main\n"
                                             "    push.v self.only\n"
                                             "    push.v self.only\n"
                                             "    exit.i\n");
    // Older entries are 12 bytes and have no header in front, so this chunk holds a whole variable
    // although it is shorter than the newer form's minimum.
    ASSERT_EQ(GameFileReader(older.bytes).Get("VARI").length, 12u);
    ASSERT_TRUE(Load(older.bytes)) << DebugText();
    const std::vector<uint32_t> words = LoadedWords(0);
    const auto id = uint32_t(Variable_FindSlot(nullptr, "only"));
    EXPECT_EQ(id, 100000u);
    EXPECT_EQ(words[1] & 0x07FFFFFFu, id);
    EXPECT_EQ(words[3] & 0x07FFFFFFu, id);
}

TEST_F(CodeLoadTest, NewerVariableEntryWithoutNameEndsTheTable)
{
    const BuiltGameFile built = BuildProgram(ZasmForm::Newer, Order::CodeFirst);
    const GameFileReader reader(built.bytes);
    std::vector<uint8_t> bytes = built.bytes;
    // Skips the 12-byte header and the first 20-byte entry; the word there is the second entry's
    // name offset, and 0 stands for no name.
    const uint32_t second = reader.Get("VARI").body + 12 + 20;
    SetWordAt(bytes, second, 0);
    ASSERT_TRUE(Load(bytes)) << DebugText();
    const GameFileReader::VariableChunk variables = reader.Variables(true);
    // The entries from the second on are skipped together, including those that still have a name,
    // so their operands keep the links the builder wrote.
    for (size_t e = 1; e < variables.entries.size(); ++e)
        for (uint32_t at : variables.entries[e].patched)
            EXPECT_EQ(WordAt(m_data, at), WordAt(built.bytes, at)) << variables.entries[e].name << " stays linked";
    // The first entry's name and the global object's "ObjectContainer".
    EXPECT_EQ(g_VariableNames.count, 2);
}

TEST_F(CodeLoadTest, UnknownNamesStopTheLoadWithTheirOwnTexts)
{
    // A function that nothing registered.
    const BuiltGameFile unknownFunction =
        BuildProgram(ZasmForm::Newer, Order::CodeFirst, ".code main\n    call.i no_such_function, 0\n    exit.i\n");
    EXPECT_FALSE(Load(unknownFunction.bytes));
    // The text is compared as a whole, so the load must stop at the first unknown name and report
    // nothing further.
    EXPECT_EQ(DebugText(), "Error on load\nUnable to find function no_such_function\n");

    // An older variable entry without a name cannot be named.
    ClearConsoles();
    ResetCodeState();
    const BuiltGameFile older =
        BuildProgram(ZasmForm::Older, Order::CodeFirst, ".code main\n    push.v self.v\n    exit.i\n");
    std::vector<uint8_t> bytes = older.bytes;
    // An older chunk has no header, so its first word is the name offset of its first entry. The
    // same zero that ends a newer table is an error here, and the message ends with an empty name.
    SetWordAt(bytes, GameFileReader(bytes).Get("VARI").body, 0);
    EXPECT_FALSE(Load(bytes));
    EXPECT_EQ(DebugText(), "Error on load\nUnable to find variable \n");
}

TEST_F(CodeLoadTest, ScriptNamesShadowBuiltinsInFunctionReferences)
{
    // The scripts are written ahead of the code chunks, with an empty slot first, so helper is
    // script 1 while a built-in of the same name is registered as well.
    const BuiltGameFile built = BuildProgram(ZasmForm::Newer, Order::CodeFirst, kProgram, [](GameFileBuilder& b) {
        WriteScripts(b, {std::nullopt, ScriptEntry{"helper", 1, false, std::nullopt}});
    });
    ASSERT_TRUE(Load(built.bytes)) << DebugText();
    for (const GameFileReader::NameEntry& entry : GameFileReader(built.bytes).Functions(true).entries)
        for (uint32_t at : entry.patched)
            EXPECT_EQ(WordAt(m_data, at), entry.name == "helper" ? 100001u : 0u) << entry.name;
}

// Every way a file can break the code chunks: the load fails with a load error, and no byte
// outside the bytecode is written.
TEST_F(CodeLoadTest, BrokenCodeChunksFailTheLoadWithoutWritingOutsideTheCode)
{
    using Edit = std::function<void(std::vector<uint8_t>&, const GameFileReader&)>;
    auto codeEntry = [](const GameFileReader& r, size_t i) { return r.CodeEntries(true).at(i); };
    // A case edits a sound image, or replaces it with a broken one, and names a part of the
    // message it expects. The offsets an edit needs come from a reader over the sound image.
    struct Case {
        const char* name;
        ZasmForm form;
        Edit edit;
        const char* message;
    } cases[] = {
        {"variable link past the file", ZasmForm::Newer,
         [](auto& bytes, auto&) {
             bytes =
                 BreakGameFile(BuildProgram(ZasmForm::Newer, Order::CodeFirst), GameFileFault::ChainPastEnd, "CODE");
         },
         "lies outside the bytecode"},
        {"first variable reference into the string table", ZasmForm::Newer,
         [](auto& bytes, auto& r) { SetWordAt(bytes, r.Get("VARI").body + 12 + 16, r.Get("STRG").body); },
         "lies outside the bytecode"},
        {"first function reference into the variable chunk", ZasmForm::Older,
         [](auto& bytes, auto& r) { SetWordAt(bytes, r.Get("FUNC").body + 8, r.Get("VARI").body + 4); },
         "lies outside the bytecode"},
        {"function reference below offset 4", ZasmForm::Newer,
         [](auto& bytes, auto& r) { SetWordAt(bytes, r.Get("FUNC").body + 12, 2); }, "lies outside the bytecode"},
        {"reference count longer than the chain", ZasmForm::Newer,
         [](auto& bytes, auto& r) { SetWordAt(bytes, r.Get("VARI").body + 12 + 12, 1000); }, "twice"},
        {"older reference count longer than the chain", ZasmForm::Older,
         [](auto& bytes, auto& r) { SetWordAt(bytes, r.Get("FUNC").body + 4, 0xFFFFFFFF); }, "twice"},
        {"reference at an instruction without operand", ZasmForm::Newer,
         [codeEntry](auto& bytes, auto& r) {
             // The word at byte 48 of main is set.v.v.
             SetWordAt(bytes, r.Get("VARI").body + 12 + 16, codeEntry(r, 0).bytecode + 48);
         },
         "not an instruction with a 4-byte operand"},
        {"link in the middle of a chain to an instruction without operand", ZasmForm::Newer,
         [codeEntry](auto& bytes, auto& r) {
             // The first reference of the longest chain is written; its link leads to set.v.v.
             const GameFileReader::VariableChunk v = r.Variables(true);
             // The longest chain is taken so that its first reference surely has a successor, and
             // the changed link is one that gets followed.
             const auto longest =
                 std::max_element(v.entries.begin(), v.entries.end(),
                                  [](const auto& a, const auto& b) { return a.patched.size() < b.patched.size(); });
             const uint32_t first = longest->patched.front();
             // A link counts from instruction to instruction, and the first operand lies 4 bytes
             // after its own. With that operand at 204 and the target at 248, the distance is 248
             // - 200 = 48.
             const uint32_t distance = codeEntry(r, 0).bytecode + 48 - (first - 4);
             SetWordAt(bytes, first, (WordAt(bytes, first) & ~0x0FFFFFFFu) | (distance & 0x0FFFFFFFu));
         },
         "not an instruction with a 4-byte operand"},
        {"link in the middle of a chain between two words", ZasmForm::Newer,
         [](auto& bytes, auto& r) {
             const uint32_t first = r.Variables(true).entries[0].patched.front();
             // A step of 6 bytes is no multiple of four, so it lands inside a word even though it
             // stays within the code.
             SetWordAt(bytes, first, (WordAt(bytes, first) & ~0x0FFFFFFFu) | 6);
         },
         "lies outside the bytecode"},
        {"reference between two words", ZasmForm::Newer,
         [](auto& bytes, auto& r) {
             const uint32_t at = r.Get("VARI").body + 12 + 16;
             SetWordAt(bytes, at, WordAt(bytes, at) + 2);
         },
         "lies outside the bytecode"},
        {"a reference that is also the operand of another name", ZasmForm::Newer,
         [](auto& bytes, auto& r) {
             const GameFileReader::VariableChunk v = r.Variables(true);
             // The second entry now starts at the first entry's reference, so two names claim one
             // operand. Only one id could be stored there, and the second claim must be refused.
             SetWordAt(bytes, r.Get("VARI").body + 12 + 20 + 16, v.entries[0].first);
         },
         "twice"},
        {"bytecode longer than the code chunk", ZasmForm::Newer,
         [codeEntry](auto& bytes, auto& r) { SetWordAt(bytes, codeEntry(r, 1).at + 4, 0x100000); },
         "does not lie in the code chunk"},
        {"code entry outside the code chunk", ZasmForm::Newer,
         [](auto& bytes, auto& r) { SetWordAt(bytes, r.Get("CODE").body + 4, r.Get("STRG").body); },
         "does not lie in the code chunk"},
        {"bytecode before the code chunk", ZasmForm::Newer,
         [codeEntry](auto& bytes, auto& r) { SetWordAt(bytes, codeEntry(r, 0).at + 12, 0x80000000u); },
         "does not lie in the code chunk"},
        {"code count too large", ZasmForm::Newer,
         [](auto& bytes, auto&) {
             bytes =
                 BreakGameFile(BuildProgram(ZasmForm::Newer, Order::CodeFirst), GameFileFault::CountTooLarge, "CODE");
         },
         "code entry count"},
        {"string past the end", ZasmForm::Newer,
         [](auto& bytes, auto&) {
             bytes =
                 BreakGameFile(BuildProgram(ZasmForm::Newer, Order::CodeFirst), GameFileFault::OffsetPastEnd, "STRG");
         },
         "does not lie in the file"},
        {"variable name past the end", ZasmForm::Newer,
         [](auto& bytes, auto&) {
             bytes =
                 BreakGameFile(BuildProgram(ZasmForm::Newer, Order::CodeFirst), GameFileFault::OffsetPastEnd, "VARI");
         },
         "variable name"},
        {"function count too large", ZasmForm::Newer,
         [](auto& bytes, auto&) {
             bytes =
                 BreakGameFile(BuildProgram(ZasmForm::Newer, Order::CodeFirst), GameFileFault::CountTooLarge, "FUNC");
         },
         "function count"},
        {"variable counts beyond the chunk", ZasmForm::Newer,
         [](auto& bytes, auto& r) { SetWordAt(bytes, r.Get("VARI").body + 8, 5000); }, "variable counts"},
        {"locals section cut short", ZasmForm::Newer,
         [](auto& bytes, auto& r) {
             const GameFileReader::Chunk f = r.Get("FUNC");
             SetWordAt(bytes, f.body + 4 + 12 * 2, 7); // code count of the locals section
         },
         "code locals"},
        {"older bytecode whose last operand runs past the block", ZasmForm::Older,
         [](auto& bytes, auto& r) {
             const GameFileReader::CodeEntry second = r.CodeEntries(false).at(1);
             // The push needs 8 operand bytes, but the block ends right after the instruction
             // word.
             SetWordAt(bytes, second.bytecode + second.length - 4, 0xC0000000); // push.d as the last word
         },
         "runs past its"},
        {"newer bytecode that ends inside a word", ZasmForm::Newer,
         [codeEntry](auto& bytes, auto& r) { SetWordAt(bytes, codeEntry(r, 1).at + 4, codeEntry(r, 1).length - 2); },
         "runs past its"},
        {"two code chunks", ZasmForm::Newer,
         [](auto& bytes, auto& r) { std::memcpy(bytes.data() + r.Get("STRG").body - 8, "CODE", 4); }, "twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Messages are searched for a part of their text, so those of the previous case must be
        // gone or they could satisfy this one.
        ClearConsoles();
        ResetCodeState();
        Function_Add("show_debug_message", NoBuiltin, 1);
        Function_Add("helper", NoBuiltin, 0);
        const BuiltGameFile built = BuildProgram(c.form, Order::CodeFirst);
        const GameFileReader reader(built.bytes);
        std::vector<uint8_t> bytes = built.bytes;
        c.edit(bytes, reader);
        // Taken after the edit, so that the edit itself does not count as something the loader
        // wrote.
        const std::vector<uint8_t> before = bytes;
        EXPECT_FALSE(Load(bytes));
        // Some faults are found while the chunks are read and others only when an entry is linked,
        // so both sources are searched.
        EXPECT_NE(Faults().find(c.message), std::string::npos) << Faults();
        // Only words of the bytecode may have changed before the fault was found.
        const bool newer = c.form == ZasmForm::Newer;
        std::vector<std::pair<uint32_t, uint32_t>> code;
        // The ranges come from the reader over the sound image, so an edit must leave the bytecode
        // where it was.
        for (const GameFileReader::CodeEntry& entry : reader.CodeEntries(newer))
            code.emplace_back(entry.bytecode, entry.bytecode + entry.length);
        for (size_t at = 0; at < before.size(); ++at) {
            if (m_data[at] == before[at])
                continue;
            bool inCode = false;
            for (const auto& [start, end] : code)
                inCode |= at >= start && at < end;
            EXPECT_TRUE(inCode) << "byte " << at << " changed outside the bytecode";
        }
    }
}

TEST_F(CodeLoadTest, WrongContainerSizeIsReportedByTheHeaderPass)
{
    ErrorLog errors;
    std::vector<uint8_t> bytes = BuildProgram(ZasmForm::Newer, Order::CodeFirst).bytes;
    // The size in the container header leaves out the 8 bytes of the header itself, so writing the
    // full size makes it 8 too large.
    SetWordAt(bytes, 4, uint32_t(bytes.size()));
    m_data = bytes;
    EXPECT_FALSE(Code_Load(m_data.data(), uint32_t(m_data.size())));
    ASSERT_EQ(ErrorLog::Texts().size(), 1u);
    EXPECT_EQ(ErrorLog::Texts()[0],
              "Error attempting to load wad file with unexpected size " + std::to_string(bytes.size()) + "\n");
    EXPECT_FALSE(g_CodeTables.codePresent);

    uint8_t empty[] = {'F', 'O', 'R', 'M', 0, 0, 0, 0};
    // A header that announces 0 bytes, in a file of 8, is consistent and loads as an empty game.
    // With only 4 bytes the header itself is incomplete, and this adds the second logged message;
    // the successful call adds none.
    EXPECT_TRUE(Code_Load(empty, sizeof empty));
    EXPECT_FALSE(Code_Load(empty, 4));
    EXPECT_EQ(ErrorLog::Texts().size(), 2u);
}

TEST_F(CodeLoadTest, NestedFunctionsShareTheirScriptsBytecodeAndNameTheirLocals)
{
    const BuiltGameFile built = BuildProgram(ZasmForm::Newer, Order::CodeFirst, kNestedProgram);
    ASSERT_TRUE(Load(built.bytes)) << DebugText();
    CCode main(0);
    CCode inner(1);
    ASSERT_NE(main.bytecode, nullptr);
    ASSERT_NE(inner.bytecode, nullptr);
    // The nested entry points at its script's block instead of a copy, so a reference linked in
    // one is linked for both; its nonzero parentOffset tells it apart from the entry that owns the
    // block.
    EXPECT_EQ(main.bytecode->words, inner.bytecode->words);
    EXPECT_NE(inner.parentOffset, 0u);
    // The two pushes before the call take two words each, so the call is word 4 and its operand
    // word 5.
    EXPECT_EQ(main.bytecode->words[5], uint32_t(FunctionId("inner")));
    ASSERT_EQ(g_CodeLocalsCount, 2);
    EXPECT_STREQ(g_CodeLocals[0].codeName, "main");
    ASSERT_EQ(g_CodeLocals[0].count, 2);
    EXPECT_STREQ(g_CodeLocals[0].names[0], "a");
    EXPECT_STREQ(g_CodeLocals[0].names[1], "b");
    EXPECT_STREQ(g_CodeLocals[1].codeName, "inner");
}

} // namespace

namespace {
// Offset 0 means no pointer, and an offset equal to the size is already outside, so 1 to 15 are
// valid for 16 bytes. The largest offset checks that the bounds test does not wrap around. A null
// block gives null even for an offset that would fit.
TEST(CodeOffsets, PointersOnlyInsideTheBlock)
{
    const uint8_t block[16] = {};
    struct Case {
        uint32_t offset;
        const uint8_t* expected;
    } cases[] = {{0, nullptr}, {1, block + 1}, {15, block + 15}, {16, nullptr}, {0xFFFFFFFF, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(OffsetToPointer(c.offset, block, sizeof block), c.expected);
    }
    EXPECT_EQ(OffsetToPointer(4, nullptr, 16), nullptr);
}
} // namespace
