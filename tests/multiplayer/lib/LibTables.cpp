// The library's own tables: user tokens, frame delays, queue padding and prediction, checksums,
// environment switches, the bit vector and the message readers' refusals.

#include "multiplayer/lib/bitvector.h"
#include "multiplayer/lib/input_queue.h"
#include "multiplayer/lib/log.h"
#include "multiplayer/lib/network/udp.h"
#include "multiplayer/lib/network/udp_msg.h"
#include "multiplayer/lib/network/udp_proto.h"
#include "multiplayer/lib/network/udp_relay_proto.h"
#include "multiplayer/lib/session.h"
#include "multiplayer/lib/sync.h"
#include "UdpTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {
struct TokenCase {
    // The message is null for accepted tokens, which must print nothing; only the refusal branch
    // reads it.
    const char* text;
    bool ok;
    const char* message; // start of the line printed on refusal
};

TEST(RollbackToken, Table)
{
    // The dashes decide which refusal is printed: none or six is a wrong format, four with a bad
    // or missing digit is a content error. The fourth token passes with three dashes and 33
    // digits; its last digit is left over, so byte 15 is still 0xef.
    const TokenCase cases[] = {
        {"0123456789abcdef0123456789ABCDEF0123", false, "User token should be a valid UUID string. Wrong format: "},
        {"01234567-89ab-cdef-0123-456789abcdef", true, nullptr},
        {"0123-4567-89ab-cdef-0123-4567-89abcd", false, "User token should be a valid UUID string. Wrong format: "},
        {"01234567-89ab-cdef-0123456789abcdef0", true, nullptr},
        {"01234567-89ab-cdef-0123-456789abcdeg", false, "User token should be a valid UUID string. Uuid contains"},
        {"01234567-89ab-cdef-0123-456789abcde", false, "User token should be a valid UUID string. Uuid contains"},
    };
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(c.text);
        uint8_t token[16] = {};
        testing::internal::CaptureStdout();
        bool ok = Rollback_ParseUserToken(c.text, token);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(token[0], 0x01);
            EXPECT_EQ(token[1], 0x23);
            EXPECT_EQ(token[7], 0xef);
            EXPECT_EQ(token[15], 0xef);
            EXPECT_EQ(out, "");
        } else {
            // Searching backwards from position 0 can only match at the start, so this is a prefix
            // test and the rest of the line may vary.
            EXPECT_EQ(out.rfind(c.message, 0), 0u) << out;
        }
    }
}

TEST(RollbackInputQueue, FrameDelayTable)
{
    struct Case {
        int32_t start;
        bool adaptive, adjust;
        int32_t request, expected;
    };
    // SetFrameDelay turns -3 into 5 and holds 0 and 25 to 1 and 20. AdjustFrameDelay acts only on
    // an adaptive queue: from 5, a request of 7 changes nothing, 12 gives 10 and 0 gives 1, while
    // the queue that is not adaptive stays at 5 when asked for 12.
    const Case cases[] = {
        {3, false, false, -3, 5}, {3, false, false, 0, 1}, {3, false, false, 25, 20}, {5, false, false, 5, 5},
        {5, true, true, 7, 5},    {5, true, true, 12, 10}, {5, true, true, 0, 1},     {5, false, true, 12, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " -> " << c.request << " adjust " << c.adjust);
        InputQueue queue;
        queue.Init(0, 1);
        queue.SetFrameDelay(c.start);
        queue.SetAdaptive(c.adaptive);
        if (c.adjust)
            queue.AdjustFrameDelay(c.request);
        else
            queue.SetFrameDelay(c.request);
        EXPECT_EQ(queue.GetFrameDelay(), c.expected);
    }
}

GameInput Input(int32_t generation, int32_t frame, uint8_t value)
{
    GameInput input;
    input.Init(&value, 1);
    input.generation = generation;
    input.frame = frame;
    return input;
}

TEST(RollbackInputQueue, DelayPadsWithEmptyInputsOfTheGeneration)
{
    InputQueue queue;
    queue.Init(0, 1);
    queue.SetFrameDelay(2);
    // With a delay of 2 the input given for frame 0 is stored at frame 2. Frames 0 and 1 would be
    // gaps, so AddInput fills them with zero inputs and returns all three in frame order.
    std::vector<GameInput> stored = queue.AddInput(Input(0, 0, 0x5A));
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].frame, 0);
    EXPECT_EQ(stored[0].bits[0], 0);
    EXPECT_EQ(stored[1].frame, 1);
    EXPECT_EQ(stored[1].bits[0], 0);
    EXPECT_EQ(stored[2].frame, 2);
    EXPECT_EQ(stored[2].bits[0], 0x5A);
}

TEST(RollbackInputQueue, LoweredDelayDropsTheInput)
{
    InputQueue queue;
    queue.Init(0, 1);
    queue.SetFrameDelay(4);
    // At delay 4 these inputs reach frame 2 + 4 = 6, so the lowered delay puts the next one at
    // frame 5, inside what is stored.
    for (int f = 0; f < 3; f++)
        queue.AddInput(Input(0, f, 1));
    queue.SetFrameDelay(2);
    EXPECT_TRUE(queue.AddInput(Input(0, 3, 1)).empty()); // 3 + 2 is already stored
}

TEST(RollbackInputQueue, PredictionOfANewGenerationIsEmpty)
{
    InputQueue queue;
    queue.Init(0, 1);
    queue.AddInput(Input(0, 0, 7));
    GameInput out;
    // False means the input is a prediction, yet out is filled all the same. The stored 7 belongs
    // to generation 0 and is not carried into generation 5.
    EXPECT_FALSE(queue.GetInput(5, 5, &out));
    EXPECT_EQ(out.bits[0], 0);
    EXPECT_EQ(out.generation, 5);
}

TEST(RollbackInputQueue, PredictionRepeatsAndEndsWhenConfirmed)
{
    InputQueue queue;
    queue.Init(0, 1);
    queue.AddInput(Input(0, 0, 7));
    GameInput out;
    EXPECT_TRUE(queue.GetInput(0, 0, &out));
    EXPECT_FALSE(queue.GetInput(0, 1, &out));
    EXPECT_EQ(out.bits[0], 7);
    // Frame 2 is now the last frame asked for, so prediction has to go on until the real input of
    // frame 2 has come in and matched.
    EXPECT_FALSE(queue.GetInput(0, 2, &out));
    queue.AddInput(Input(0, 1, 7));
    // -1 stands for no wrong prediction found so far.
    EXPECT_EQ(queue.GetFirstIncorrectFrame(), -1);
    queue.AddInput(Input(0, 2, 7)); // the last requested frame arrived and matched
    EXPECT_TRUE(queue.GetInput(0, 2, &out));
}

TEST(RollbackInputQueue, WrongPredictionMarksTheFrame)
{
    InputQueue queue;
    queue.Init(0, 1);
    queue.AddInput(Input(0, 0, 7));
    GameInput out;
    // Both requests are answered with the 7 of frame 0. The real 7 for frame 1 agrees, the 9 for
    // frame 2 does not, so 2 is the first incorrect frame.
    queue.GetInput(0, 1, &out);
    queue.GetInput(0, 2, &out);
    queue.AddInput(Input(0, 1, 7));
    queue.AddInput(Input(0, 2, 9));
    EXPECT_EQ(queue.GetFirstIncorrectFrame(), 2);
    // Going back to frame 2 clears the mark; the frame is then read again and gives the stored 9
    // as a confirmed input.
    queue.ResetPrediction(2);
    EXPECT_EQ(queue.GetFirstIncorrectFrame(), -1);
    EXPECT_TRUE(queue.GetInput(0, 2, &out));
    EXPECT_EQ(out.bits[0], 9);
}

// Another player's wrong input re-runs frame 4 only; frames 1 to 3 of this player were predicted
// before and stay so: the late input of frame 1 matches, that of frame 2 still has to be caught.
TEST(RollbackInputQueue, FramesPredictedBeforeALaterRollbackAreStillChecked)
{
    InputQueue queue;
    queue.Init(0, 1);
    queue.AddInput(Input(0, 0, 7));
    GameInput out;
    for (int32_t f = 1; f <= 4; f++)
        queue.GetInput(0, f, &out);
    // Only frame 4 is predicted anew from here, but the queue must still compare late inputs from
    // frame 1 on. If checking restarted at frame 4, the 9 for frame 2 would go unnoticed.
    queue.ResetPrediction(4);
    EXPECT_FALSE(queue.GetInput(0, 4, &out));
    queue.AddInput(Input(0, 1, 7));
    EXPECT_EQ(queue.GetFirstIncorrectFrame(), -1);
    queue.AddInput(Input(0, 2, 9));
    EXPECT_EQ(queue.GetFirstIncorrectFrame(), 2);
}

TEST(RollbackSync, ChecksumVectors)
{
    const uint8_t one[] = {0x01};
    const uint8_t word[] = {0x00, 0x80};
    // With no bytes both 16-bit halves keep their starting value 0xFFFF, and the null pointer is
    // accepted.
    EXPECT_EQ(Sync_Checksum(nullptr, 0), 0xFFFFFFFFu);
    // The low sum is 0xFFFF + 1 = 0x10000, which folds to 1. The high sum is 0x1FFFF, which folds
    // to 0x10000 and is shifted out of the 32 bits, leaving 0.
    EXPECT_EQ(Sync_Checksum(one, 1), 0x00000001u);
    EXPECT_EQ(Sync_Checksum("abc", 3), 0xC52562C4u);
    // Shows that words are little-endian and signed: 0x8000 counts as -32768, so the low sum is
    // 0xFFFF - 0x8000 = 0x7FFF. Taken as unsigned, both halves would come out as 0x8000.
    EXPECT_EQ(Sync_Checksum(word, 2), 0x7FFF7FFFu);
}

TEST(RollbackSync, ChecksumFoldsBlocksOf360Words)
{
    // A Python model of the sum, folded after every 360 words, for 1000 bytes of 0xFF then 0x7F.
    std::vector<uint8_t> bytes(1001, 0xFF);
    bytes.back() = 0x7F;
    int32_t s1 = 0xFFFF, s2 = 0xFFFF;
    // The 1000 bytes are 500 words of -1, summed as one block of 360 and one of 140.
    for (int block = 0; block < 500; block += 360) {
        for (int i = block; i < std::min(block + 360, 500); i++) {
            s1 += -1;
            s2 += s1;
        }
        // Folding adds the upper half to the lower 16 bits. After the first block s2 is 23593155,
        // that is 360 * 65536 + 195, and folds to 555.
        s1 = (s1 & 0xFFFF) + (s1 >> 16);
        s2 = (s2 & 0xFFFF) + (s2 >> 16);
    }
    // The odd last byte has no partner, so it is added as a plain value after the last block has
    // been folded.
    s1 += 0x7F;
    s2 += s1;
    uint32_t expected =
        (static_cast<uint32_t>((s2 >> 16) + (s2 & 0xFFFF)) << 16) | static_cast<uint32_t>((s1 >> 16) + (s1 & 0xFFFF));
    EXPECT_EQ(Sync_Checksum(bytes.data(), 1001), expected);
}

TEST(RollbackEnvironment, BooleanSwitches)
{
    struct Case {
        const char* value;
        bool on;
    };
    // Anything but the word true is judged by its leading number: "  -2x" reads as -2, which is
    // not zero and so on, while "no" and the empty text count as 0.
    const Case cases[] = {{"TRUE", true}, {"true", true}, {"1", true}, {"5", true},
                          {"0", false},   {"no", false},  {"", false}, {"  -2x", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The last argument lets setenv replace the value left by the previous case.
        setenv("zv_rollback_test_switch", c.value, 1);
        EXPECT_EQ(GetEnvBool("zv_rollback_test_switch"), c.on);
    }
    unsetenv("zv_rollback_test_switch");
    EXPECT_FALSE(GetEnvBool("zv_rollback_test_switch"));
    EXPECT_EQ(GetEnvInt("zv_rollback_test_switch"), 0);
    setenv("zv_rollback_test_switch", " 42ms", 1);
    EXPECT_EQ(GetEnvInt("zv_rollback_test_switch"), 42);
    // The environment belongs to the whole process, so the switch is removed before other tests
    // run.
    unsetenv("zv_rollback_test_switch");
}

TEST(RollbackAddress, ParsesDottedAndRefusesEmpty)
{
    uint32_t address = 0;
    EXPECT_TRUE(ParseAddress("127.0.0.1", &address));
    // The address is checked byte by byte in memory, where the first number of the dotted form
    // comes first whatever the machine's byte order.
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&address);
    EXPECT_EQ(b[0], 127);
    EXPECT_EQ(b[3], 1);
    EXPECT_FALSE(ParseAddress("", &address));
    // The .invalid domain is reserved and never resolves, so this refusal does not depend on the
    // network.
    EXPECT_FALSE(ParseAddress("no-such-host.invalid", &address));
}

TEST(RollbackBitVector, NibblesAreLeastSignificantFirst)
{
    uint8_t bytes[4] = {};
    int offset = 0;
    // A single bit first pushes the next value off the byte boundary. Despite its name the nibble
    // is 8 bits wide: 0xA5 shifted up by one, plus the first bit, is 0x14B, split as 0x4B and
    // 0x01.
    BitVector_PutBit(bytes, &offset, true);
    BitVector_PutNibble(bytes, &offset, 0xA5);
    EXPECT_EQ(offset, 9);
    EXPECT_EQ(bytes[0], 0x4B); // 1, then 1 0 1 0 0 1 0 1
    EXPECT_EQ(bytes[1], 0x01);
    offset = 0;
    EXPECT_TRUE(BitVector_GetBit(bytes, &offset));
    EXPECT_EQ(BitVector_GetNibble(bytes, &offset), 0xA5);
}

TEST(RollbackMessages, PeerMessagesRoundTripAndRefuseShortOnes)
{
    UdpMsg msg(UdpMsg::Input);
    msg.input.start_generation = 3;
    msg.input.start_frame = 17;
    msg.input.ack_frame = -1;
    msg.input.num_bits = 9;
    msg.input.input_size = 2;
    msg.input.bits[0] = 0xFF;
    msg.input.bits[1] = 0x01;
    msg.input.peer_connect_status[1] = ConnectStatus{true, -1, 40};
    uint8_t bytes[UDP_MSG_MAX_SIZE];
    int size = msg.Write(bytes);
    // The 9 input bits round up to 2 bytes after the 63 bytes that come before them.
    EXPECT_EQ(size, 63 + 2);
    UdpMsg back;
    const char* reason = "";
    ASSERT_TRUE(UdpMsg::Read(bytes, size, &back, &reason));
    EXPECT_EQ(back.input.start_frame, 17);
    EXPECT_EQ(back.input.ack_frame, -1);
    EXPECT_TRUE(back.input.peer_connect_status[1].disconnected);
    EXPECT_EQ(back.input.peer_connect_status[1].generation, -1);
    EXPECT_EQ(back.input.peer_connect_status[1].last_frame, 40);
    for (int cut = 0; cut < size; cut++)
        EXPECT_FALSE(UdpMsg::Read(bytes, cut, &back, &reason)) << cut;
    bytes[62] = 31; // an input size beyond the record
    EXPECT_FALSE(UdpMsg::Read(bytes, size, &back, &reason));
    // The good size goes back in so that the next refusal can only come from the type.
    bytes[62] = 2;
    bytes[9] = 8; // an unknown type
    EXPECT_FALSE(UdpMsg::Read(bytes, size, &back, &reason));
}

TEST(RollbackMessages, RelayMessagesKeepTheirByteLayout)
{
    UdpRelayMsg msg;
    msg.type = UdpRelayMsg::RequestInfo;
    msg.message_id = 7;
    msg.local_id = 0x11223344;
    msg.session_id = 0x0102030405060708ull;
    msg.prefs_enabled = 1;
    msg.mean_rtt = 60;
    uint8_t bytes[1200];
    int size = msg.Write(bytes);
    ASSERT_EQ(size, 49);
    // The checks name fixed offsets because a change made alike in Write and Read would still pass
    // the round trip below. Numbers are stored low byte first: 0x44 of the local id at 16, 0x08 of
    // the session id at 20.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 8), "tqxrelay");
    EXPECT_EQ(bytes[8], 0x01);
    EXPECT_EQ(bytes[9], 0x07);
    EXPECT_EQ(bytes[11], 1);
    EXPECT_EQ(bytes[12], 7);
    EXPECT_EQ(bytes[16], 0x44);
    EXPECT_EQ(bytes[20], 0x08);
    EXPECT_EQ(bytes[44], 1);
    EXPECT_EQ(bytes[45], 60);
    UdpRelayMsg back;
    ASSERT_TRUE(UdpRelayMsg::Read(bytes, size, &back));
    EXPECT_EQ(back.session_id, msg.session_id);
    EXPECT_FALSE(UdpRelayMsg::Read(bytes, 48, &back));
    EXPECT_FALSE(UdpRelayMsg::Read(bytes, 8, &back)); // the bare magic
}

TEST(RollbackSession, EmptyHandleAnswers)
{
    SessionHandle handle;
    Rollback_CreateSessionHandle(&handle);
    // With no session started, the confirmed frame is -1 and the other calls, closing included,
    // report the missing session.
    EXPECT_EQ(Rollback_GetConfirmedFrame(&handle), -1);
    EXPECT_EQ(Rollback_CloseSession(&handle), ROLLBACK_NO_SESSION);
    EXPECT_EQ(Rollback_EndFrame(&handle), ROLLBACK_NO_SESSION);
    EXPECT_EQ(Rollback_Idle(&handle), ROLLBACK_NO_SESSION);
}
} // namespace

namespace {
// A broken internal rule ends the process with code 3 and the expression, file and line: never 0.
TEST(RollbackAssertDeathTest, EndsWithCodeThreeAndTheExpression)
{
    // The statement runs in a child process, so the test program outlives the exit. The pattern
    // holds this source file's name and must follow if the file is renamed.
    EXPECT_EXIT(RB_ASSERT(1 + 1 == 3), testing::ExitedWithCode(3),
                "Assertion: 1 \\+ 1 == 3 @ .*LibTables.cpp:[0-9]+ \\(pid:[0-9]+\\)");
}
} // namespace

// An input message whose start frame is the smallest frame number is dropped before anything
// counts back from it (the count once overflowed: the sanitizer build stops there).
TEST(RollbackMessages, AnInputStartingAtTheSmallestFrameIsDropped)
{
    // A fixed random number lets the replies below echo the value the endpoint expects from its
    // peer.
    Rollback_SetRandom([]() -> uint32_t { return 0x1234; });
    Poll poll;
    NoCallbacks callbacks;
    Udp udp;
    udp.Init(0, &poll, &callbacks);
    UdpProtocol endpoint;
    endpoint.Init(&udp, &poll, 0, 0x0100007Fu, 9, nullptr, 0);
    // The same size as the message's input_size below, so the message is not refused for its size
    // instead of its start frame.
    endpoint.SetExpectedInputSize(2);
    endpoint.Synchronize();
    // Five matching replies complete the handshake; the input message then carries the same header
    // magic, as coming from the same peer.
    for (int i = 0; i < 5; i++) {
        UdpMsg reply(UdpMsg::SyncReply);
        reply.hdr.magic = 0x4321;
        reply.sync_reply.random_reply = 0x1234;
        uint8_t bytes[UDP_MSG_MAX_SIZE];
        endpoint.OnMsg(bytes, reply.Write(bytes));
    }
    UdpMsg msg(UdpMsg::Input);
    msg.hdr.magic = 0x4321;
    msg.hdr.sequence_number = 1;
    msg.input.start_generation = 1;
    msg.input.start_frame = INT32_MIN;
    msg.input.num_bits = 1;
    msg.input.input_size = 2;
    uint8_t bytes[UDP_MSG_MAX_SIZE];
    endpoint.OnMsg(bytes, msg.Write(bytes));
    UdpProtocol::Event event;
    // The handshake may have queued events of its own, so the whole queue is drained and only an
    // Input event fails the test.
    while (endpoint.GetEvent(&event))
        EXPECT_NE(event.type, UdpProtocol::Event::Input);
}
