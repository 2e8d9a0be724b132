/*
 * Builds the game that the sequence-event tests run in and records what its code does. SetUp
 * registers a logging builtin, writes one code entry per logged value, loads the game and then
 * puts its own scripts in the global script table; SetMember turns such a script into a method on
 * a sequence or key. When the method runs, F_SequenceLog appends the value, self and the event
 * data to one shared log, which the tests read. TearDown puts back the replaced globals, so SetUp
 * must save them before it changes them.
 */
#include "SequenceEventsFixture.h"

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Internal.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Layers.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Script/Script_Class.h"
#include "Files/Script/Script_Main.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_Instance.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "Platform/MemoryManager.h"
#include "SequenceTestSupport.h"

#include <cstdio>

namespace {
constexpr uint32_t kMemberFlags = RVALUE_FLAG_ENUMERABLE | RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE;
// Values the member scripts log: the eight event members, two moments, and one that asks for
// room 1 first.
constexpr int32_t kScriptValues[] = {1, 2, 3, 4, 5, 6, 7, 8, 20, 21, kRoomChangeMember};

std::map<std::string, std::string> MapTexts(int32_t id)
{
    std::map<std::string, std::string> texts;
    const CDS_Map* map = GetDsMap(id);
    if (map == nullptr)
        return texts;
    for (const DsMapEntry* item = map->FindFirst(); item != nullptr; item = map->NextEntry(item)) {
        const std::string key = item->key.kind == KIND_STRING ? KKGetString(&item->key, 0) : "?";
        char number[64];
        std::snprintf(number, sizeof number, "%g", item->value.val);
        // Quotes keep a text apart from a number: the text 1 is stored with quotes, the number 1
        // without.
        texts[key] = item->value.kind == KIND_STRING ? "\"" + std::string(KKGetString(&item->value, 0)) + "\"" : number;
    }
    return texts;
}

// Reads the map while the event is still running, since g_EventDataMap belongs to that moment
// only; a later lookup could find other contents.
void F_SequenceLog(RValue*, CInstance* self, CInstance*, int32_t, RValue* args)
{
    SequenceLog().push_back(
        {KKGetReal(args, 0), reinterpret_cast<KKObjectBase*>(self), g_EventDataMap, MapTexts(g_EventDataMap)});
}

std::string LogEntry(const std::string& name, int value, const std::string& before = "")
{
    // The extra code goes ahead of the log call, so an entry in the log shows that its room change
    // or instance creation was already requested.
    return ".code " + name + "\n" + before + ZasmCall("seqev_log", {value}) + "    exit.i\n";
}

std::string ScriptName(int32_t value)
{
    return "member" + std::to_string(value);
}
} // namespace

std::vector<SequenceLogEntry>& SequenceLog()
{
    static std::vector<SequenceLogEntry> log;
    return log;
}

std::vector<double> SequenceLogValues()
{
    std::vector<double> values;
    for (const SequenceLogEntry& entry : SequenceLog())
        values.push_back(entry.value);
    return values;
}

void SequenceEventsTest::SetUp()
{
    int32_t id = -1;
    // Builtins stay registered from one test to the next, so only the first SetUp adds it.
    if (!Function_Find("seqev_log", &id))
        Function_Add("seqev_log", F_SequenceLog, 1);
    std::string zasm;
    for (int32_t value : kScriptValues)
        zasm += LogEntry(ScriptName(value), value, value == kRoomChangeMember ? ZasmCall("room_goto", {1}) : "");
    zasm += LogEntry("heard", 100) + LogEntry("spawn", 101, ZasmCall("test_create", {kListenerObject, 0, 0})) +
            LogEntry("begin_step", 110) + LogEntry("step", 111) + LogEntry("end_step", 112) +
            LogEntry("async_system", 113);
    m_game = std::make_unique<InstanceGame>(zasm);
    ObjectEntry listener;
    listener.name = "Listener";
    listener.events = {m_game->Event(EVENT_OTHER, 76, "heard"), m_game->Event(EVENT_STEP, 1, "begin_step"),
                       m_game->Event(EVENT_STEP, 0, "step"), m_game->Event(EVENT_STEP, 2, "end_step"),
                       m_game->Event(EVENT_OTHER, 75, "async_system")};
    ObjectEntry spawner;
    spawner.name = "Spawner";
    spawner.events = {m_game->Event(EVENT_OTHER, 76, "spawn")};
    // Positions become object indices: the spawner must be 0 and the listener 1, to agree with the
    // constant that the spawn code uses.
    m_game->objects = {spawner, listener};
    RoomEntry first;
    first.name = "first";
    RoomEntry second;
    second.name = "second";
    m_game->rooms = {first, second};
    ASSERT_TRUE(m_game->Load());
    Create_Object_Lists();

    for (int32_t value : kScriptValues) {
        auto* script = new CScript();
        script->m_pCode = new CCode(static_cast<int32_t>(m_game->Code(ScriptName(value))));
        script->m_pName = "sequence_member";
        // Taken before push_back, the size is the slot the script is about to get: value 20 is the
        // ninth script, so its index is 8.
        m_scriptByValue[value] = static_cast<int32_t>(m_scripts.size());
        m_scripts.push_back(script);
    }
    m_savedScripts = g_ppScripts;
    m_savedScriptCount = g_ScriptCount;
    // The table points into m_scripts, so the vector must not grow from here on.
    g_ppScripts = m_scripts.data();
    g_ScriptCount = static_cast<int32_t>(m_scripts.size());

    m_savedMajorVersion = g_GameMajorVersion;
    g_GameMajorVersion = 2;
    if (!CLayerManager::PoolsReady())
        CLayerManager::InitPools();
    m_layer = CLayerManager::AddLayer(m_game->room, 0, "Sequences");
    SequenceLog().clear();
}

void SequenceEventsTest::TearDown()
{
    SequenceLog().clear();
    // The tables are emptied first so that the collection can free the sequences, and the game
    // goes after it, because the collector works with the game's global container. The scripts
    // come last, when the objects whose methods named them are gone.
    Sequences_Shutdown();
    CollectEverything();
    m_game.reset();
    g_ppScripts = m_savedScripts;
    g_ScriptCount = m_savedScriptCount;
    for (CScript* script : m_scripts) {
        delete script->m_pCode;
        delete script;
    }
    g_GameMajorVersion = m_savedMajorVersion;
}

CSequence* SequenceEventsTest::MakeSequence(float length, int32_t loopMode, float speed, int32_t speedType)
{
    CSequence* sequence = SequenceManager_CreateSequence(&g_SequenceManager);
    EXPECT_NE(sequence, nullptr);
    sequence->length = length;
    sequence->loopmode = loopMode;
    sequence->playbackSpeed = speed;
    sequence->playbackSpeedType = speedType;
    return sequence;
}

CSequenceInstance* SequenceEventsTest::Play(CSequence* sequence, int32_t* elementId)
{
    CSequenceInstance* instance = CreateSequenceInstance(&g_SequenceManager);
    EXPECT_NE(instance, nullptr);
    instance->sequence = sequence->index;
    CLayerSequenceElement* element = CLayerManager::GetNewSequenceElement();
    element->m_sequenceIndex = sequence->index;
    element->m_instanceIndex = instance->index;
    const int32_t id = CLayerManager::AddNewElement(m_game->room, m_layer, element, false);
    m_game->room->AddSequenceElement(id);
    // The id exists only once the element is added, so the link from the instance back to its
    // element is set last.
    instance->elementID = id;
    if (elementId != nullptr)
        *elementId = id;
    return instance;
}

void SequenceEventsTest::SetMember(KKObjectBase* object, const char* name, int32_t loggedValue)
{
    RValue method{};
    method.kind = KIND_UNDEFINED;
    // Script functions are numbered from FUNCTION_SCRIPT_BASE, so value 20 becomes the base plus
    // 8; at() throws for a value that has no script.
    ASSERT_TRUE(Internal_MakeMethod(&method, FUNCTION_SCRIPT_BASE + m_scriptByValue.at(loggedValue)));
    object->Add(name, &method, kMemberFlags);
    RValue_Free(&method);
}

void SequenceEventsTest::SetAllEventMembers(CSequence* sequence)
{
    const char* names[] = {"event_create",     "event_destroy",  "event_clean_up",     "event_step",
                           "event_step_begin", "event_step_end", "event_async_system", "event_broadcast_message"};
    for (int32_t i = 0; i < 8; ++i)
        SetMember(sequence, names[i], i + 1);
}

void SequenceEventsTest::AddMessageKeyframe(CSequence* sequence, float frame, const std::vector<std::string>& messages)
{
    auto* key = new CMessageEventKey();
    key->eventCount = static_cast<int32_t>(messages.size());
    // The extra byte keeps the request above zero when there are no messages; with 8-byte
    // pointers, two messages ask for 17 bytes.
    key->events =
        static_cast<char**>(MemoryManager::Alloc(messages.size() * sizeof(char*) + 1, __FILE__, __LINE__, true));
    for (size_t i = 0; i < messages.size(); ++i)
        key->events[i] = KKStrDup(messages[i].c_str());
    EXPECT_TRUE(sequence->messageEventKeyframes->AddKeyframe(frame, 0.0f, false, false, OnePayload(key)));
}

CMomentEventKey* SequenceEventsTest::AddMomentKeyframe(CSequence* sequence, float frame, int32_t loggedValue)
{
    auto* key = new CMomentEventKey();
    // No script logs 0, so 0 can stand for a key without an event member.
    if (loggedValue != 0)
        SetMember(key, "event", loggedValue);
    EXPECT_TRUE(sequence->momentKeyframes->AddKeyframe(frame, 0.0f, false, false, OnePayload(key)));
    return key;
}
