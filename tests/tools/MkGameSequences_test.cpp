// mkgame's "curves" and "sequences" sections and the sequence elements of room layers, checked in
// the chunks the tool writes.

#include "support/ChildProcess.h"
#include "support/ExpectedWords.h"
#include "support/GameFileReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/wait.h>

namespace {
namespace fs = std::filesystem;

const char* const kSequencesGameDescription = R"({
  "settings": {"rooms": [0]},
  "sprites": [{"name": "spr_dot", "frames": [{"width": 2, "height": 2}]}],
  "objects": [{"name": "obj_a"}, {"name": "obj_b"}],
  "curves": [{"name": "ease", "channels": [
    {"name": "y", "type": "smooth", "iterations": 8, "points": [[0, 0], [0.5, 1, 0.125, 0.25, 0.375, 0.5]]}]}],
  "sequences": [
    {"name": "seq_walk", "loop": "pingpong", "speed": 15, "speedType": "perFrame", "length": 20, "origin": [3, -2],
     "volume": 0.75,
     "messages": [{"frame": 4, "keys": [{"messages": ["step"]}]}],
     "tracks": [
       {"type": "graphic", "name": "body", "tags": ["invisible", {"link": 5}],
        "keyframes": [{"frame": 0, "length": 20, "keys": [{"sprite": "spr_dot"}]}],
        "tracks": [{"type": "real", "name": "position", "parameter": "position", "interpolation": 1,
                    "curves": [{"channels": [{"points": [[0, 1], [1, 2]]}]}],
                    "keyframes": [{"frame": 0, "keys": [{"value": 1.5, "curve": "ease"},
                                                        {"channel": 1, "value": -2, "curve": {"channels": []}}]}]}]},
       {"type": "instance", "name": "spawn",
        "keyframes": [{"frame": 2, "stretch": true, "disabled": true, "keys": [{"object": "obj_b"}]}]}],
     "events": [{"event": "event_step", "function": "scr_step"}],
     "moments": [{"frame": 10, "keys": [{"event": "scr_moment"}]}]},
    {"name": "seq_outer", "tracks": [{"type": "sequence", "keyframes": [{"frame": 0, "keys": [{"sequence": "seq_walk"}]}]}]}
  ],
  "rooms": [{"name": "rm", "sequences": ["seq_walk", 1], "layers": [{"name": "seqs", "type": "assets",
    "sequences": [{"name": "el", "sequence": "seq_outer", "x": 5, "y": 6, "head": 2, "speed": 0.5}]}]}]
}
)";

std::vector<uint8_t> Build(const std::string& description, std::string& errors)
{
    TempDir temp;
    const fs::path game = temp.Path() / "game";
    fs::create_directory(game);
    WriteText(game / "game.json", description);
    const ChildResult child = RunChild(ZV_MKGAME_PATH, {game.string()}, temp.Path());
    errors = child.err;
    if (!child.started || !WIFEXITED(child.waitStatus) || WEXITSTATUS(child.waitStatus) != 0)
        return {};
    const std::string text = ReadText(game / "data.win");
    return std::vector<uint8_t>(text.begin(), text.end());
}

} // namespace

TEST(MkGameSequences, WritesCurvesSequencesAndSequenceElements)
{
    std::string errors;
    const std::vector<uint8_t> bytes = Build(kSequencesGameDescription, errors);
    ASSERT_FALSE(bytes.empty()) << errors;
    const GameFileReader r(bytes);

    // Curves come before the sequences, and both before the rooms that play them.
    std::vector<std::string> order;
    for (const auto& chunk : r.Chunks())
        if (chunk.tag == "ACRV" || chunk.tag == "SEQN" || chunk.tag == "ROOM")
            order.push_back(chunk.tag);
    EXPECT_EQ(order, (std::vector<std::string>{"ACRV", "SEQN", "ROOM"}));

    const GameFileReader::Chunk& curves = r.Get("ACRV");
    ExpectWords(r, curves.body, {WordU(1), WordU(1)});
    const uint32_t curveEnd =
        ExpectWords(r, r.U32(curves.body + 8),
                    {WordText("ease"), WordU(0), WordI(1), WordText("y"), WordI(1), WordI(8), WordI(2), WordF(0.0f),
                     WordF(0.0f), WordF(0.0f), WordF(0.0f), WordF(0.0f), WordF(0.0f), WordF(0.5f), WordF(1.0f),
                     WordF(0.125f), WordF(0.25f), WordF(0.375f), WordF(0.5f)});
    EXPECT_EQ(curveEnd, curves.body + curves.length);

    const GameFileReader::Chunk& sequences = r.Get("SEQN");
    ExpectWords(r, sequences.body, {WordU(1), WordU(2)});
    const uint32_t walk = r.U32(sequences.body + 8);
    const uint32_t outer = r.U32(sequences.body + 12);
    uint32_t at = ExpectWords(
        r, walk,
        {WordText("seq_walk"), WordI(2), WordF(15.0f), WordI(1), WordF(20.0f), WordI(3), WordI(-2), WordF(0.75f),
         // one message keyframe at frame 4: length 1, not stretched, enabled; channel 0 says "step"
         WordI(1), WordF(4.0f), WordF(1.0f), WordU(0), WordU(0), WordI(1), WordI(0), WordI(1), WordText("step"),
         WordI(2),
         // the graphic track: an invisible tag and a link to track 5, one sub-track
         WordText("ZVGraphicTrack"), WordText("body"), WordI(0), WordI(0), WordU(0), WordI(2), WordI(0), WordI(1),
         WordI(1), WordI(0), WordU(5),
         // its real sub-track: parameter 14 (position), one owned curve
         WordText("ZVRealTrack"), WordText("position"), WordI(14), WordI(0), WordU(0), WordI(0), WordI(1), WordI(0),
         WordText("ZVAnimCurve"), WordU(0), WordI(1), WordText(std::nullopt), WordI(0), WordI(16), WordI(2),
         WordF(0.0f), WordF(1.0f), WordF(0.0f), WordF(0.0f), WordF(0.0f), WordF(0.0f), WordF(1.0f), WordF(2.0f),
         WordF(0.0f), WordF(0.0f), WordF(0.0f), WordF(0.0f),
         // interpolation 1; one keyframe: curve 0 by name, then a key with an empty curve of its own
         WordU(1), WordU(1), WordF(0.0f), WordF(1.0f), WordU(0), WordU(0), WordI(2), WordI(0), WordF(1.5f), WordU(0),
         WordI(0), WordI(1), WordF(-2.0f), WordU(1), WordI(-1), WordU(0), WordI(0),
         // the graphic track's own keyframe: sprite 0
         WordU(1), WordF(0.0f), WordF(20.0f), WordU(0), WordU(0), WordI(1), WordI(0), WordI(0),
         // the instance track: object 1, stretched and disabled
         WordText("ZVInstanceTrack"), WordText("spawn"), WordI(0), WordI(0), WordU(0), WordI(0), WordI(0), WordI(0),
         WordU(1), WordF(2.0f), WordF(1.0f), WordU(1), WordU(1), WordI(1), WordI(0), WordI(1),
         // event 3 ("event_step"), then one moment
         WordI(1), WordI(3), WordText("scr_step"), WordI(1), WordF(10.0f), WordF(1.0f), WordU(0), WordU(0), WordI(1),
         WordI(0), WordI(1), WordText("scr_moment")});
    EXPECT_EQ(at, outer);
    // Defaults: once, 30 frames per second, length 0, origin 0, volume 1; a nameless sequence track
    // whose key names sequence 0.
    at = ExpectWords(r, outer,
                     {WordText("seq_outer"),
                      WordI(0),
                      WordF(30.0f),
                      WordI(0),
                      WordF(0.0f),
                      WordI(0),
                      WordI(0),
                      WordF(1.0f),
                      WordI(0),
                      WordI(1),
                      WordText("ZVSequenceTrack"),
                      WordText(std::nullopt),
                      WordI(0),
                      WordI(0),
                      WordU(0),
                      WordI(0),
                      WordI(0),
                      WordI(0),
                      WordU(1),
                      WordF(0.0f),
                      WordF(1.0f),
                      WordU(0),
                      WordU(0),
                      WordI(1),
                      WordI(0),
                      WordI(0),
                      WordI(0),
                      WordI(0)});
    EXPECT_EQ(at, sequences.body + sequences.length);

    // A room with a sequence list is of format 3; the list holds seq_walk and seq_outer.
    const uint32_t room = r.OffsetTable(r.Get("ROOM").body).at(0);
    EXPECT_EQ(r.U32(room + 36) >> 16, 3u);
    ExpectWords(r, r.U32(room + 92), {WordI(2), WordI(0), WordI(1)});
    // Its asset layer holds a sequence element that names seq_outer (index 1).
    const uint32_t layer = r.OffsetTable(r.U32(room + 88)).at(0);
    EXPECT_EQ(r.I32(layer + 8), 3); // an asset layer
    const uint32_t element = r.OffsetTable(r.U32(layer + 56)).at(0);
    ExpectWords(r, element,
                {WordText("el"), WordI(1), WordI(5), WordI(6), WordF(1.0f), WordF(1.0f), WordU(0xFFFFFFFFu),
                 WordF(0.5f), WordI(0), WordF(2.0f), WordF(0.0f)});
}

TEST(MkGameSequences, EachTrackTypeTakesTheFieldsOfItsKeys)
{
    struct Case {
        const char* type;
        const char* key;
        std::initializer_list<ExpectedWord> payload; // after the channel number
    };
    const Case cases[] = {
        {"audio", R"({"sound": 4, "emitter": 2, "mode": 1})", {WordI(4), WordI(2), WordI(1)}},
        {"audio", R"({"sound": 4})", {WordI(4), WordI(-1), WordI(0)}},
        {"spriteFrames", R"({"image": 6})", {WordI(6)}},
        {"bool", R"({"value": true})", {WordI(1)}},
        {"bool", R"({"value": 256})", {WordI(256)}},
        {"string", R"({"value": "word"})", {WordText("word")}},
        {"string", R"({"value": null})", {WordText(std::nullopt)}},
        {"text",
         R"({"text": "hi", "wrap": true, "alignH": 2, "alignV": 1, "font": 3})",
         {WordText("hi"), WordI(1), WordU(0x0102), WordI(3)}},
        {"text", R"({"text": "hi", "wrap": 2})", {WordText("hi"), WordI(2), WordU(0), WordI(-1)}},
        {"colour", R"({"value": 2164195328, "curve": 2})", {WordU(0x80FF0000u), WordU(0), WordI(2)}},
        {"real", R"({"value": 0.25})", {WordF(0.25f), WordU(0), WordI(-1)}},
        {"sequence", R"({"sequence": 1})", {WordI(1)}},
        {"instance", R"({"object": -1})", {WordI(-1)}},
        {"graphic", R"({"sprite": 9})", {WordI(9)}},
    };
    // One sequence per case, each with one track of one keyframe of one key on channel 5.
    std::string description = R"({"sequences": [)";
    for (const Case& c : cases)
        description += std::string(&c == cases ? "" : ",\n") + R"({"name": "s", "tracks": [{"type": ")" + c.type +
                       R"(", "keyframes": [{"frame": 0, "keys": [)" +
                       std::string(c.key).insert(1, R"("channel": 5, )") + "]}]}]}";
    description += "]}";
    std::string errors;
    const std::vector<uint8_t> bytes = Build(description, errors);
    ASSERT_FALSE(bytes.empty()) << errors;
    const GameFileReader r(bytes);
    const GameFileReader::Chunk& chunk = r.Get("SEQN");
    const std::vector<uint32_t> records = r.OffsetTable(chunk.body + 4);
    ASSERT_EQ(records.size(), std::size(cases));
    for (size_t i = 0; i < records.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.type) + " " + c.key);
        // Fixed part and track count, the track's fixed part, the interpolation word of real and
        // colour tracks, the keyframe count, the keyframe header, one payload on channel 5.
        const bool parameter = std::string(c.type) == "real" || std::string(c.type) == "colour";
        uint32_t at = ExpectWords(r, records[i] + 32, {WordI(0), WordI(1)}) + 32 + (parameter ? 4 : 0);
        at = ExpectWords(r, at, {WordU(1), WordF(0.0f), WordF(1.0f), WordU(0), WordU(0), WordI(1), WordI(5)});
        at = ExpectWords(r, at, c.payload);
        // No event functions and no moments, then the next record.
        const uint32_t end = ExpectWords(r, at, {WordI(0), WordI(0)});
        EXPECT_EQ(end, i + 1 < records.size() ? records[i + 1] : chunk.body + chunk.length);
    }
}
