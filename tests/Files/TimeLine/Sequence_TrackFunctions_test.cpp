// The track built-ins that read keyframes and curves: a keyframe as a ds_map with its kind's keys,
// the refusals that answer -1, and the ids of a track's own curves.
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Resource_Family.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "Files/TimeLine/AnimCurve_Class.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "Files/TimeLine/Sequence_Track.h"
#include "SequenceTestSupport.h"
#include "support/ExpectedResult.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {
class SequenceTrackFunctions : public SequenceGameTest {
protected:
    void SetUp() override
    {
        SequenceGameTest::SetUp();
        m_savedMajor = g_GameMajorVersion;
        // The version is global, so the old value is saved first and put back in TearDown. It is
        // set before the built-ins are registered.
        g_GameMajorVersion = 2;
        Function_Free();
        InitSequenceTrackFunctions();
    }
    void TearDown() override
    {
        // The maps answered by the built-ins live in a global table and are not released with the
        // call, so those MapOf recorded are destroyed here.
        for (int32_t id : m_maps)
            DestroyDsMap(id);
        Function_Free();
        g_GameMajorVersion = m_savedMajor;
        SequenceGameTest::TearDown();
    }

    // The map the call answered, key -> number or text.
    std::map<std::string, std::string> MapOf(const BuiltinCall& call)
    {
        std::map<std::string, std::string> entries;
        // An answer that is no number, or a number naming no map, gives one marker entry that no
        // expected map contains. The comparison then fails readably instead of following a null
        // pointer.
        const CDS_Map* map = call.Kind() == KIND_NUMBER ? GetDsMap(static_cast<int32_t>(call.Number())) : nullptr;
        if (map == nullptr)
            return {{"<no map>", ""}};
        m_maps.push_back(static_cast<int32_t>(call.Number()));
        for (const DsMapEntry* e = map->FindFirst(); e != nullptr; e = map->FindNext(e->key)) {
            // Keys are read as strings without a check of their kind, so this helper suits only
            // maps with string keys.
            const std::string key = e->key.pRefString->m_pText;
            entries[key] = RValue_Kind(e->value) == KIND_STRING ? std::string(e->value.pRefString->m_pText)
                                                                : std::to_string(e->value.val);
        }
        return entries;
    }

    // Formats as MapOf does, with six decimals: 8 becomes "8.000000". Expected numbers have to go
    // through it to compare equal.
    static std::string N(double n) { return std::to_string(n); }

    int32_t m_savedMajor = 0;
    std::vector<int32_t> m_maps;
};

// The key type follows from the store, but the track class is named by the caller and must belong
// to the type constant passed with it.
template <typename Track, typename Key> Track* TrackWithStore(int32_t type, CKeyFrameStore<Key*>* store)
{
    auto* track = MakeTrack<Track>(type);
    track->keyframeStore = store;
    return track;
}
} // namespace

TEST_F(SequenceTrackFunctions, AKeyframeReadsAsAMapWithItsKindsKeys)
{
    // Each row gives frame, length and, where present, stretch. The two keyframes differ in all
    // three, so a mixed-up index would show.
    auto* store = MakeStore<CGraphicTrackKey>({{2.0f, 3.0f, true}, {8.0f, 1.0f}});
    Keyframe_FirstPayload(store->keyframes[1])->spriteIndex = 4;
    store->keyframes[1]->disabled = true;
    auto* track = TrackWithStore<CSequenceGraphicTrack>(SEQUENCE_TRACK_GRAPHIC, store);
    const int32_t id = static_cast<int32_t>(track->trackId);
    EXPECT_EQ(MapOf(CallBuiltin("sequence_track_get_keyframe", {id, 1})),
              (std::map<std::string, std::string>{
                  {"key", N(8)}, {"length", N(1)}, {"stretch", N(0)}, {"disabled", N(1)}, {"sprite_index", N(4)}}));
    EXPECT_EQ(MapOf(CallBuiltin("sequence_track_get_keyframe", {id, 0}))["stretch"], N(1));

    auto* texts = MakeStore<CTextTrackKey>({{0.0f}});
    CTextTrackKey* text = Keyframe_FirstPayload(texts->keyframes[0]);
    // The two bytes hold different values, so swapped halves would show: the upper byte 2 is read
    // as alignmentV and the lower byte 1 as alignmentH.
    text->alignment = 0x0201u;
    text->wrap = true;
    text->fontIndex = 3;
    auto* textTrack = TrackWithStore<CSequenceTextTrack>(SEQUENCE_TRACK_TEXT, texts);
    const auto textMap =
        MapOf(CallBuiltin("sequence_track_get_keyframe", {static_cast<int32_t>(textTrack->trackId), 0}));
    // A missing key makes at throw, where the index operator would quietly insert an empty entry.
    EXPECT_EQ(textMap.at("text"), "");
    EXPECT_EQ(textMap.at("wrap"), N(1));
    EXPECT_EQ(textMap.at("alignmentV"), N(2));
    EXPECT_EQ(textMap.at("alignmentH"), N(1));
    EXPECT_EQ(textMap.at("font_index"), N(3));
}

TEST_F(SequenceTrackFunctions, AKeyframeWithoutChannelsLeavesTheKindsKeysOut)
{
    auto* store = new CKeyFrameStore<CBoolTrackKey*>();
    // The channel map is left empty, so there is no payload to take the kind's own keys from. The
    // keyframe is still accepted, and the map has just the four common entries.
    ASSERT_TRUE(store->AddKeyframe(1.0f, 2.0f, false, false, new Keyframe<CBoolTrackKey*>::ChannelMap(1)));
    auto* track = TrackWithStore<CSequenceBoolTrack>(SEQUENCE_TRACK_BOOL, store);
    EXPECT_EQ(
        MapOf(CallBuiltin("sequence_track_get_keyframe", {static_cast<int32_t>(track->trackId), 0})),
        (std::map<std::string, std::string>{{"key", N(1)}, {"length", N(2)}, {"stretch", N(0)}, {"disabled", N(0)}}));
}

TEST_F(SequenceTrackFunctions, KeyframeRefusalsAnswerMinusOne)
{
    auto* store = MakeStore<CGraphicTrackKey>({{0.0f}, {5.0f}});
    auto* track = TrackWithStore<CSequenceGraphicTrack>(SEQUENCE_TRACK_GRAPHIC, store);
    const int32_t id = static_cast<int32_t>(track->trackId);
    auto* clipMask = Sequence_CreateTrack(SEQUENCE_TRACK_CLIPMASK);
    // The track has keyframes 0 and 1, so 2 is the first index outside. The clip mask track was
    // given no keyframes, which makes even index 0 a refusal, and -4 names no track.
    const std::vector<BuiltinCase> cases = {
        {"sequence_track_get_keyframe", {id, 2}, Num(-1)},
        {"sequence_track_get_keyframe", {id, -1}, Num(-1)},
        {"sequence_track_get_keyframe", {static_cast<int32_t>(clipMask->trackId), 0}, Num(-1)},
        {"sequence_track_get_keyframe", {-4, 0}, Num(-1)},
    };
    RunBuiltinCases(cases);
    // A wrong argument count is a script error, unlike the refusals above, which answer -1.
    const BuiltinCall wrong = CallBuiltinWithCount("sequence_track_get_keyframe", 1, {id});
    EXPECT_EQ(wrong.errors, std::vector<std::string>{"sequence_track_get_keyframe() - wrong number of arguments"});
}

TEST_F(SequenceTrackFunctions, AnimCurvesAnswerTheIdsOfTheTracksOwnCurves)
{
    auto* track = Sequence_CreateTrack(SEQUENCE_TRACK_REAL);
    std::vector<std::string> ids;
    for (int32_t i = 0; i < 3; ++i) {
        CAnimCurve* curve = AnimCurveManager_CreateCurve(&g_AnimCurveManager);
        ASSERT_NE(curve, nullptr);
        track->AddOwnedCurve(curve);
        // The ids are noted in the order the curves are added, and the built-in must answer them
        // in that same order.
        ids.push_back(std::to_string(curve->index));
    }
    // Cast to an integer first, because std::to_string on the double would give "0.000000" and
    // never match an index such as "0".
    const auto show = [](const RValue& item) { return std::to_string(static_cast<int32_t>(item.val)); };
    EXPECT_EQ(
        ArrayResultItems(CallBuiltin("sequence_track_get_animcurves", {static_cast<int32_t>(track->trackId)}), show),
        ids);
    // An unknown track answers the number -1 and not an empty array.
    ExpectResult(CallBuiltin("sequence_track_get_animcurves", {-4}), Num(-1));
    const BuiltinCall wrong = CallBuiltinWithCount("sequence_track_get_animcurves", 0, {});
    EXPECT_EQ(wrong.errors, std::vector<std::string>{"sequence_track_get_animcurves() - wrong number of arguments"});
}
