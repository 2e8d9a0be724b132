#pragma once
// A loaded game for the sequence-event tests: scripts whose code logs a number (with self and the
// event_data map of the moment) become the members of sequences, and two object types hear
// broadcast messages: "Spawner" (index 0) creates a Listener on Other 76, then logs 101;
// "Listener" (index 1) logs 100 on Other 76, 110/111/112 on Begin Step, Step and End Step and 113
// on Other 75. Sequences play through instances on sequence elements of the room's one layer, which the
// tests make themselves.

#include "support/InstanceGame.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

class CLayer;
class CMomentEventKey;
class CScript;
class CSequence;
class CSequenceInstance;
class KKObjectBase;

struct SequenceLogEntry {
    double value;
    KKObjectBase* self;
    int32_t eventData;                      // the event_data map id while the code ran
    std::map<std::string, std::string> map; // its entries: numbers as "%g", texts quoted
};

// What the scripts and events logged since the fixture was set up (or the log cleared).
std::vector<SequenceLogEntry>& SequenceLog();
std::vector<double> SequenceLogValues();

// The frame rate the tests queue a sequence's events at.
constexpr double kEventFps = 60.0;

constexpr int32_t kSpawnerObject = 0;
constexpr int32_t kListenerObject = 1;
// The member script that calls room_goto(1) (the game has rooms 0 and 1), then logs this.
constexpr int32_t kRoomChangeMember = 30;

class SequenceEventsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A sequence in the table.
    CSequence* MakeSequence(float length, int32_t loopMode, float speed, int32_t speedType);
    // An instance of the sequence shown by a new sequence element, listed in the room.
    CSequenceInstance* Play(CSequence* sequence, int32_t* elementId = nullptr);
    // The member holds a method of the script that logs the value (1 to 8, 20, 21 or 30).
    void SetMember(KKObjectBase* object, const char* name, int32_t loggedValue);
    // Sets the sequence's eight "event_*" members to methods logging 1 to 8 in this order: create,
    // destroy, clean_up, step, step_begin, step_end, async_system, broadcast_message.
    void SetAllEventMembers(CSequence* sequence);
    // A message keyframe with the strings; a moment keyframe whose "event" logs the value, or has
    // none (-1) when the value is 0.
    void AddMessageKeyframe(CSequence* sequence, float frame, const std::vector<std::string>& messages);
    CMomentEventKey* AddMomentKeyframe(CSequence* sequence, float frame, int32_t loggedValue);

    std::unique_ptr<InstanceGame> m_game;
    CLayer* m_layer = nullptr;

private:
    std::vector<CScript*> m_scripts;
    std::map<int32_t, int32_t> m_scriptByValue; // logged value -> script index
    CScript** m_savedScripts = nullptr;
    int32_t m_savedScriptCount = 0;
    int32_t m_savedMajorVersion = 0;
};
