// Fuzzes the sequence and curve chunks: a game file whose "ACRV" and "SEQN" are loaded; then every
// curve channel is evaluated and every parameter track of every sequence is sampled and
// integrated, which bakes the keys and curves read. Nothing may read outside the data, whatever
// the counts, offsets and nesting say.

#include "Files/Code/GC_Collector.h"
#include "Files/Runner/Runner_Chunks.h"
#include "Files/Runner/Runner_GameLoad.h"
#include "Files/Runner/Runner_VMServices.h"
#include "Files/TimeLine/AnimCurve_Class.h"
#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_Main.h"
#include "Files/TimeLine/Sequence_ParameterTrack.h"
#include "Files/TimeLine/Sequence_Queries.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "Fuzz_Input.h"
#include "Fuzz_Runner.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {
// Being volatile, it makes each store a side effect, so evaluations whose results nobody reads are
// not optimised away.
volatile float s_sink;
// LimitDensity takes the smaller of this and the file's figure: 1000 becomes 32, while 4, zero or
// a negative number stays as read.
constexpr int32_t kMaxIterations = 32;

// Bakes stay small: a game file may ask for any density, which only costs memory.
void LimitDensity(CAnimCurve* curve)
{
    if (curve == nullptr)
        return;
    for (int32_t i = 0; i < curve->channelCount; ++i)
        if (CAnimCurveChannel* channel = curve->channels[i])
            channel->iterations = std::min(channel->iterations, kMaxIterations);
}

// Key picks the kind of store to look for. The cast gives null for a store of other keys, or for
// no store at all, so Sample can try both kinds on each track.
template <typename Key> void LimitKeyCurves(IKeyframeStore* store)
{
    auto* keys = dynamic_cast<CKeyFrameStore<Key*>*>(store);
    if (keys == nullptr)
        return;
    for (int32_t k = 0; k < keys->count; ++k) {
        // The channels sit in a hash table, so the loop runs over its capacity and skips slots
        // whose hash is 0.
        const auto* channels = keys->keyframes[k]->channels;
        const auto* elements = channels->Elements();
        for (int32_t i = 0; i < channels->Capacity(); ++i)
            if (elements[i].hash != 0 && elements[i].value != nullptr)
                LimitDensity(elements[i].value->embeddedCurve);
    }
}

// The caps come first because sampling bakes the key curves. For a length of 20 the heads are -1,
// 0, 2.5, 20 and 1e9: before the start, inside, at the end and far past it.
void Sample(CSequenceParameterTrack* track, float length)
{
    LimitKeyCurves<CRealTrackKey>(track->keyframeStore);
    LimitKeyCurves<CColorTrackKey>(track->keyframeStore);
    for (float head : {-1.0f, 0.0f, 2.5f, length, 1e9f}) {
        float value = 0.0f;
        for (int32_t channel = 0; channel < 5; ++channel)
            if (track->GetValue(channel, head, length, &value))
                s_sink = value;
        if (track->EvaluateLinked(1, head, length, &value))
            s_sink = value;
    }
    float area = 0.0f;
    // The bounds overrun the sequence at both ends: a length of 20 gives -3 to 22.
    if (track->IntegrateChannel(0, -3.0f, length + 2.0f, length, &area))
        s_sink = area;
}

void Walk(CSequenceBaseTrack* first, float length, std::vector<CSequenceBaseTrack*>& stack)
{
    for (CSequenceBaseTrack* track = first; track != nullptr; track = track->nextTrack) {
        // The stack holds only the tracks on the path down to this one. A track found among its
        // own ancestors ends this level, later siblings included, so looping nesting cannot
        // recurse for ever.
        if (std::find(stack.begin(), stack.end(), track) != stack.end())
            return;
        stack.push_back(track);
        for (int32_t i = 0; i < track->ownedCurveCount; ++i)
            LimitDensity(track->ownedCurves[i]);
        if (auto* parameter = dynamic_cast<CSequenceParameterTrack*>(track))
            Sample(parameter, length);
        s_sink = static_cast<float>(track->GetKeyframeCount());
        Walk(track->firstSubTrack, length, stack);
        // Popping leaves just the ancestors, so the next sibling is not mistaken for a descendant
        // of this track.
        stack.pop_back();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QuietStdout();
    InstallRunnerServices();
    if (size > UINT32_MAX)
        return 0;
    // The initialiser runs on the first input only; later inputs in the same process reuse the
    // set-up.
    static bool prepared = [] {
        GC_SetMultithreaded(false);
        // As at start-up: event functions are looked up through the interpreter's seams.
        Runner_InstallVMServices();
        return true;
    }();
    (void)prepared;
    // Owned until the function returns, so the bytes outlive the teardown calls at the end.
    const std::unique_ptr<uint8_t[]> exact = ExactCopy(data, size);
    if (ProcessGameChunks(exact.get(), static_cast<uint32_t>(size))) {
        for (int32_t i = 0; i < g_AnimCurveManager.curveCapacity; ++i) {
            CAnimCurve* curve = AnimCurveManager_Get(&g_AnimCurveManager, i);
            if (curve == nullptr)
                continue;
            // Must precede Evaluate below, or the curve would be baked at the density the file
            // asks for.
            LimitDensity(curve);
            s_sink = static_cast<float>(AnimCurveManager_Find(AnimCurveManager_GetName(i)));
            for (int32_t c = 0; c < curve->channelCount; ++c)
                for (float x : {-0.5f, 0.0f, 0.3f, 1.0f})
                    s_sink = curve->channels[c]->Evaluate(x);
        }
        for (int32_t i = 0; i < g_SequenceManager.sequenceCapacity; ++i) {
            CSequence* sequence = SequenceManager_Get(&g_SequenceManager, i);
            if (sequence == nullptr)
                continue;
            s_sink = static_cast<float>(SequenceManager_Find(SequenceManager_GetName(i)));
            std::vector<CSequenceBaseTrack*> stack;
            Walk(sequence->firstTrack, sequence->length, stack);
        }
    }
    // The managers are global and the process goes on to the next input, so this runs even after a
    // refused load; otherwise entries could carry over.
    Sequences_Shutdown();
    FreeGameData();
    GC_EndGame();
    GC_FullCollect();
    return 0;
}
