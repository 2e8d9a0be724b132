// The media player on GStreamer: a playbin whose video goes to an appsink asking for RGBA frames
// and whose sound goes to an appsink asking for 16-bit stereo at 48,000 Hz. The pipeline is built
// from elements with the file's URI set as a property, so no name ever reaches a pipeline text.
// The sinks' callbacks run on GStreamer's streaming threads; the bus is polled by the caller.
// Every element the pipeline makes has its sink pads watched: a stream that declares frames larger
// than a game shows is refused there, before a decoder allocates anything for them.

#include "Host/Media/MediaPlayer_Gst.h"

#include "Host/Media/SteppedClock_Gst.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <limits>
#include <vector>

namespace host {
namespace {

// The most decoded sound kept for the engine: two seconds; older samples are dropped first.
constexpr size_t kMaxAudioSamples = size_t{kMediaAudioRate} * kMediaAudioChannels * 2;
// How long opening waits for the first frame.
constexpr GstClockTime kOpenTimeout = 10 * GST_SECOND;
// How long a failed opening waits for the error that says why.
constexpr GstClockTime kErrorWait = GST_SECOND;
// How far ahead of its time the sound is handed over: the engine queues it for the mixer, which
// plays it at its own steady pace, so a lead keeps that queue from running dry between two reads
// (from the start on, and across a loop's seek back to the start).
constexpr gint64 kAudioLead = 100 * GST_MSECOND;
// Paced by its reader, the decoded buffers the sound's sink holds before decoding waits.
constexpr guint kPacedAudioBuffers = 32;

bool StartGStreamer(std::string& error)
{
    static std::once_flag once;
    static bool started = false;
    static std::string reason;
    std::call_once(once, [] {
        GError* failure = nullptr;
        started = gst_init_check(nullptr, nullptr, &failure) != 0;
        if (!started)
            reason = failure != nullptr ? failure->message : "GStreamer did not start";
        if (failure != nullptr)
            g_error_free(failure);
    });
    error = reason;
    return started;
}

std::string ErrorText(GstMessage* message)
{
    GError* failure = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &failure, &debug);
    std::string text = failure != nullptr ? failure->message : "unknown error";
    if (failure != nullptr)
        g_error_free(failure);
    g_free(debug);
    return text;
}

class GstMediaPlayer final : public MediaPlayer {
public:
    explicit GstMediaPlayer(bool (*pacedByReader)()) : m_pacedByReader(pacedByReader) {}
    ~GstMediaPlayer() override { Close(); }

    bool Open(const std::string& path, std::string& error) override
    {
        Close();
        GError* failure = nullptr;
        gchar* uri = gst_filename_to_uri(path.c_str(), &failure);
        if (uri == nullptr) {
            error = failure != nullptr ? failure->message : "bad file name";
            if (failure != nullptr)
                g_error_free(failure);
            return false;
        }
        m_pipeline = gst_element_factory_make("playbin", nullptr);
        GstElement* video = gst_element_factory_make("appsink", nullptr);
        GstElement* audio = gst_element_factory_make("appsink", nullptr);
        if (m_pipeline == nullptr || video == nullptr || audio == nullptr) {
            g_free(uri);
            for (GstElement* element : {video, audio})
                if (element != nullptr)
                    gst_object_unref(element);
            Close();
            error = "the GStreamer playbin or appsink element is missing";
            return false;
        }
        SetUpSink(video, "video/x-raw,format=RGBA", GstMediaPlayer::OnVideoSample);
        // Paced by its reader, the sound waits in the sink's own bounded queue until it is read:
        // decoding stops while the queue is full rather than anything being dropped.
        m_paced = m_pacedByReader();
        SetUpSink(audio, "audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=2",
                  m_paced ? nullptr : GstMediaPlayer::OnAudioSample);
        if (m_paced)
            g_object_set(audio, "max-buffers", kPacedAudioBuffers, "drop", FALSE, nullptr);
        g_object_set(audio, "ts-offset", -kAudioLead, nullptr);
        m_audioSink = GST_APP_SINK(audio);
        g_object_set(m_pipeline, "uri", uri, "video-sink", video, "audio-sink", audio, nullptr);
        g_free(uri);
        g_signal_connect(m_pipeline, "deep-element-added", G_CALLBACK(GstMediaPlayer::OnElementAdded), this);
        m_bus = gst_element_get_bus(m_pipeline);
        // Paced by its reader, the pipeline plays on the reader's clock, which stands still until
        // the reader moves it on.
        if (m_paced) {
            m_clock = SteppedClockNew();
            m_clockFrames = 0;
            gst_pipeline_use_clock(GST_PIPELINE(m_pipeline), m_clock);
        }

        if (!Preroll(error)) {
            Close();
            return false;
        }
        gint audioStreams = 0;
        g_object_get(m_pipeline, "n-audio", &audioStreams, nullptr);
        m_hasAudio = audioStreams > 0;
        // The messages of opening are settled; what follows is playback's.
        DiscardMessages();
        return true;
    }

    void Play() override
    {
        if (m_pipeline == nullptr)
            return;
        gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
        Settle();
    }

    void Pause() override
    {
        if (m_pipeline == nullptr)
            return;
        gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
        Settle();
    }

    void Seek(int64_t nanoseconds, bool play) override
    {
        if (m_pipeline == nullptr)
            return;
        // A seek that stays paused prerolls the new position without playing on.
        if (!play)
            gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
        m_seeking = play;
        gst_element_seek_simple(m_pipeline, GST_FORMAT_TIME,
                                static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                std::max<int64_t>(nanoseconds, 0));
        // The flush emptied the sink; the store's sound is the old position's.
        ClearStore();
        if (play)
            gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
        Settle();
    }

    void Rewind() override
    {
        if (m_pipeline == nullptr)
            return;
        // What the sink still holds is the end's sound: it goes to the store before the flush.
        if (m_paced)
            TakeQueuedAudio(std::numeric_limits<size_t>::max() / kMediaAudioChannels);
        m_seeking = true;
        gst_element_seek_simple(m_pipeline, GST_FORMAT_TIME,
                                static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), 0);
        gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
        Settle();
    }

    void Close() override
    {
        if (m_pipeline != nullptr) {
            gst_element_set_state(m_pipeline, GST_STATE_NULL);
            gst_object_unref(m_pipeline);
            m_pipeline = nullptr;
        }
        if (m_bus != nullptr) {
            gst_object_unref(m_bus);
            m_bus = nullptr;
        }
        if (m_clock != nullptr) {
            gst_object_unref(m_clock);
            m_clock = nullptr;
        }
        m_audioSink = nullptr;
        m_hasAudio = false;
        m_reported = Reported::Nothing;
        m_seeking = false;
        m_refused = false;
        std::lock_guard<std::mutex> frameLock(m_frameMutex);
        m_refusal.clear();
        m_frame.clear();
        m_width = m_height = 0;
        std::lock_guard<std::mutex> audioLock(m_audioMutex);
        m_audio.clear();
    }

    bool Duration(int64_t& nanoseconds) override
    {
        gint64 value = 0;
        if (m_pipeline == nullptr || !gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &value) || value < 0)
            return false;
        nanoseconds = value;
        return true;
    }

    bool Position(int64_t& nanoseconds) override
    {
        gint64 value = 0;
        if (m_pipeline == nullptr || !gst_element_query_position(m_pipeline, GST_FORMAT_TIME, &value) || value < 0)
            return false;
        nanoseconds = value;
        return true;
    }

    bool FrameSize(int32_t& width, int32_t& height) override
    {
        std::lock_guard<std::mutex> lock(m_frameMutex);
        if (m_frame.empty())
            return false;
        width = m_width;
        height = m_height;
        return true;
    }

    size_t CopyFrame(uint8_t* destination, size_t bytes) override
    {
        std::lock_guard<std::mutex> lock(m_frameMutex);
        const size_t count = std::min(bytes, m_frame.size());
        if (count > 0)
            std::memcpy(destination, m_frame.data(), count);
        return count;
    }

    bool HasAudio() override { return m_hasAudio; }

    size_t ReadAudio(int16_t* destination, size_t frames) override
    {
        if (m_paced)
            TakeQueuedAudio(frames);
        std::lock_guard<std::mutex> lock(m_audioMutex);
        const size_t count = std::min(frames, m_audio.size() / kMediaAudioChannels);
        const size_t samples = count * kMediaAudioChannels;
        std::copy_n(m_audio.begin(), samples, destination);
        m_audio.erase(m_audio.begin(), m_audio.begin() + static_cast<std::ptrdiff_t>(samples));
        return count;
    }

    void DropAudio() override
    {
        // Paced by the reader, the sink's queue is the decoder's too: emptied, decoding goes on.
        while (m_paced && m_audioSink != nullptr) {
            GstSample* sample = gst_app_sink_try_pull_sample(m_audioSink, 0);
            if (sample == nullptr)
                break;
            gst_sample_unref(sample);
        }
        ClearStore();
    }

    void AdvanceClock(size_t frames) override
    {
        if (m_clock == nullptr)
            return;
        m_clockFrames += frames;
        SteppedClockAdvanceTo(m_clock, gst_util_uint64_scale(m_clockFrames, GST_SECOND, kMediaAudioRate));
    }

    bool AwaitsClock() override
    {
        if (m_clock == nullptr || m_audioSink == nullptr || !gst_app_sink_is_eos(m_audioSink))
            return false;
        {
            std::lock_guard<std::mutex> lock(m_audioMutex);
            if (!m_audio.empty())
                return false;
        }
        return SteppedClockHasSleepers(m_clock);
    }

    bool Poll(MediaMessage& out) override
    {
        while (m_bus != nullptr) {
            GstMessage* message = gst_bus_pop(m_bus);
            if (message == nullptr)
                return false;
            const bool reported = Translate(message, out);
            gst_message_unref(message);
            if (reported)
                return true;
        }
        return false;
    }

private:
    // Paced by its reader, a change of state or place is complete before the call returns: playing
    // then starts at the clock's present time, whatever the threads took, so the pictures and the
    // sound stay in step with what the reader has mixed.
    void Settle()
    {
        if (m_paced)
            gst_element_get_state(m_pipeline, nullptr, nullptr, kOpenTimeout);
    }

    // Pauses the new pipeline, which decodes up to its first picture; false with the reason when
    // it fails, or takes too long.
    bool Preroll(std::string& error)
    {
        const GstStateChangeReturn change = gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
        if (change == GST_STATE_CHANGE_SUCCESS || change == GST_STATE_CHANGE_NO_PREROLL)
            return true;
        if (change == GST_STATE_CHANGE_ASYNC) {
            // An error ends the wait at once: a failed stream never finishes the change.
            const auto types = static_cast<GstMessageType>(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR);
            const gint64 deadline = g_get_monotonic_time() + GST_TIME_AS_USECONDS(kOpenTimeout);
            for (gint64 now = g_get_monotonic_time(); now < deadline; now = g_get_monotonic_time()) {
                GstMessage* message = gst_bus_timed_pop_filtered(m_bus, (deadline - now) * GST_USECOND, types);
                if (message == nullptr)
                    break;
                const bool done = GST_MESSAGE_TYPE(message) == GST_MESSAGE_ASYNC_DONE;
                const bool ours = GST_MESSAGE_SRC(message) == GST_OBJECT(m_pipeline);
                if (!done) {
                    const std::string refusal = Refusal();
                    error = refusal.empty() ? ErrorText(message) : refusal;
                }
                gst_message_unref(message);
                if (!done)
                    return false;
                if (ours)
                    return true;
            }
            const std::string refusal = Refusal();
            error = refusal.empty() ? "the file took too long to open" : refusal;
            return false;
        }
        const std::string refusal = Refusal();
        error = refusal.empty() ? TakeError() : refusal;
        if (error.empty())
            error = "the file cannot be played";
        return false;
    }

    std::string Refusal()
    {
        std::lock_guard<std::mutex> lock(m_frameMutex);
        return m_refusal;
    }

    // Called on the thread that adds the element, before any data reaches it.
    static void OnElementAdded(GstBin*, GstBin*, GstElement* element, gpointer self)
    {
        constexpr auto kWatched = static_cast<GstPadProbeType>(
            GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST);
        GstIterator* pads = gst_element_iterate_sink_pads(element);
        gst_iterator_foreach(
            pads,
            [](const GValue* item, gpointer player) {
                gst_pad_add_probe(GST_PAD(g_value_get_object(item)), kWatched, GstMediaPlayer::OnSinkData, player,
                                  nullptr);
            },
            self);
        gst_iterator_free(pads);
    }

    // A stream whose caps declare frames too large is refused: its caps and everything after them
    // are dropped, and an error says why.
    static GstPadProbeReturn OnSinkData(GstPad*, GstPadProbeInfo* info, gpointer self)
    {
        auto* player = static_cast<GstMediaPlayer*>(self);
        if (player->m_refused)
            return GST_PAD_PROBE_DROP;
        if ((info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) == 0 ||
            GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) != GST_EVENT_CAPS)
            return GST_PAD_PROBE_OK;
        GstCaps* caps = nullptr;
        gst_event_parse_caps(GST_PAD_PROBE_INFO_EVENT(info), &caps);
        for (guint i = 0; caps != nullptr && i < gst_caps_get_size(caps); ++i) {
            const GstStructure* format = gst_caps_get_structure(caps, i);
            gint width = 0, height = 0;
            if (gst_structure_get_int(format, "width", &width) && gst_structure_get_int(format, "height", &height) &&
                !MediaFrameFits(width, height)) {
                player->Refuse(width, height);
                return GST_PAD_PROBE_DROP;
            }
        }
        return GST_PAD_PROBE_OK;
    }

    void Refuse(gint width, gint height)
    {
        char text[160];
        std::snprintf(text, sizeof text,
                      "its frames of %d x %d are larger than a game shows (at most %d on a side and %lld pixels)",
                      width, height, kMediaMaxFrameSide, static_cast<long long>(kMediaMaxFramePixels));
        {
            std::lock_guard<std::mutex> lock(m_frameMutex);
            m_refusal = text;
        }
        m_refused = true;
        // Posted as the pipeline's own: a decoding bin keeps its children's errors while it sets
        // them up.
        GError* failure = g_error_new_literal(GST_STREAM_ERROR, GST_STREAM_ERROR_FORMAT, text);
        gst_element_post_message(m_pipeline, gst_message_new_error(GST_OBJECT(m_pipeline), failure, nullptr));
        g_error_free(failure);
    }

    void SetUpSink(GstElement* sink, const char* caps, GstFlowReturn (*onSample)(GstAppSink*, gpointer))
    {
        GstCaps* wanted = gst_caps_from_string(caps);
        // The sink keeps at most two samples waiting: what is decoded ahead stays bounded.
        g_object_set(sink, "caps", wanted, "sync", TRUE, "max-buffers", 2u, nullptr);
        gst_caps_unref(wanted);
        GstAppSinkCallbacks callbacks{};
        if (onSample == nullptr)
            return;
        callbacks.new_sample = onSample;
        if (onSample == GstMediaPlayer::OnVideoSample)
            callbacks.new_preroll = GstMediaPlayer::OnVideoPreroll;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
    }

    // Keeps the frame's pixels; a sample whose size does not match its caps is left out whole.
    void StoreFrame(GstSample* sample)
    {
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstCaps* caps = gst_sample_get_caps(sample);
        gint width = 0, height = 0;
        if (buffer == nullptr || caps == nullptr || gst_caps_get_size(caps) == 0)
            return;
        const GstStructure* format = gst_caps_get_structure(caps, 0);
        if (!gst_structure_get_int(format, "width", &width) || !gst_structure_get_int(format, "height", &height) ||
            width <= 0 || height <= 0)
            return;
        GstMapInfo map;
        if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
            return;
        const size_t row = size_t(width) * 4, bytes = row * size_t(height);
        // RGBA rows are whole words, so the decoder's stride is the row; a buffer too short for
        // the frame is refused rather than read past.
        if (map.size >= bytes) {
            std::lock_guard<std::mutex> lock(m_frameMutex);
            m_frame.assign(map.data, map.data + bytes);
            m_width = width;
            m_height = height;
        }
        gst_buffer_unmap(buffer, &map);
    }

    void StoreAudio(GstSample* sample)
    {
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (buffer == nullptr || !gst_buffer_map(buffer, &map, GST_MAP_READ))
            return;
        const size_t samples = map.size / sizeof(int16_t);
        {
            std::lock_guard<std::mutex> lock(m_audioMutex);
            const auto* data = reinterpret_cast<const int16_t*>(map.data);
            m_audio.insert(m_audio.end(), data, data + samples);
            if (m_audio.size() > kMaxAudioSamples) {
                size_t excess = m_audio.size() - kMaxAudioSamples;
                excess += excess % kMediaAudioChannels;
                m_audio.erase(m_audio.begin(), m_audio.begin() + static_cast<std::ptrdiff_t>(excess));
            }
        }
        gst_buffer_unmap(buffer, &map);
    }

    void ClearStore()
    {
        std::lock_guard<std::mutex> lock(m_audioMutex);
        m_audio.clear();
    }

    // Paced by the reader: the samples waiting in the sink, until the store holds frames or none
    // wait (the sink decodes on meanwhile).
    void TakeQueuedAudio(size_t frames)
    {
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(m_audioMutex);
                if (m_audio.size() >= frames * kMediaAudioChannels)
                    return;
            }
            GstSample* sample = m_audioSink != nullptr ? gst_app_sink_try_pull_sample(m_audioSink, 0) : nullptr;
            if (sample == nullptr)
                return;
            StoreAudio(sample);
            gst_sample_unref(sample);
        }
    }

    // An appsink callback: the sample that pull takes goes to the player's store.
    template <GstSample* (*pull)(GstAppSink*), void (GstMediaPlayer::*store)(GstSample*)>
    static GstFlowReturn OnSample(GstAppSink* sink, gpointer self)
    {
        GstSample* sample = pull(sink);
        if (sample != nullptr) {
            (static_cast<GstMediaPlayer*>(self)->*store)(sample);
            gst_sample_unref(sample);
        }
        return GST_FLOW_OK;
    }
    static constexpr auto OnVideoSample = &OnSample<gst_app_sink_pull_sample, &GstMediaPlayer::StoreFrame>;
    static constexpr auto OnVideoPreroll = &OnSample<gst_app_sink_pull_preroll, &GstMediaPlayer::StoreFrame>;
    static constexpr auto OnAudioSample = &OnSample<gst_app_sink_pull_sample, &GstMediaPlayer::StoreAudio>;

    // The first error waiting on the bus, if any.
    std::string TakeError()
    {
        if (m_bus == nullptr)
            return {};
        // The streaming thread may post its error just after the state change has failed.
        GstMessage* message = gst_bus_timed_pop_filtered(m_bus, kErrorWait, GST_MESSAGE_ERROR);
        if (message == nullptr)
            return {};
        std::string text = ErrorText(message);
        gst_message_unref(message);
        return text;
    }

    void DiscardMessages()
    {
        while (GstMessage* message = gst_bus_pop(m_bus))
            gst_message_unref(message);
    }

    // The pipeline's own state changes, its end and its errors become messages; a seek done while
    // playing reports a start, as playback starts again there. A change is reported only where it
    // agrees with the state last asked for: a pause asked for while a seek or a loop's restart was
    // still settling leaves the pipeline paused without ever leaving playing, so the settled pause
    // is what reports it, and a start the pause has overtaken is not reported at all.
    bool Translate(GstMessage* message, MediaMessage& out)
    {
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_STATE_CHANGED: {
            if (GST_MESSAGE_SRC(message) != GST_OBJECT(m_pipeline))
                return false;
            GstState now = GST_STATE_NULL, pending = GST_STATE_VOID_PENDING;
            gst_message_parse_state_changed(message, nullptr, &now, &pending);
            const GstState asked = GST_STATE_TARGET(m_pipeline);
            if (now == GST_STATE_PLAYING && asked == GST_STATE_PLAYING && m_reported != Reported::Playing)
                return Report(MediaEvent::Started, out);
            if (now == GST_STATE_PAUSED && pending == GST_STATE_VOID_PENDING && asked == GST_STATE_PAUSED &&
                m_reported != Reported::Paused)
                return Report(MediaEvent::Paused, out);
            return false;
        }
        case GST_MESSAGE_ASYNC_DONE: {
            if (!m_seeking || m_reported != Reported::Playing)
                return false;
            const GstState asked = GST_STATE_TARGET(m_pipeline);
            if (asked == GST_STATE_PLAYING)
                return Report(MediaEvent::Started, out);
            m_seeking = false;
            return asked == GST_STATE_PAUSED && Report(MediaEvent::Paused, out);
        }
        case GST_MESSAGE_EOS:
            out = {MediaEvent::Ended, {}};
            return true;
        case GST_MESSAGE_ERROR:
            out = {MediaEvent::Error, ErrorText(message)};
            return true;
        default:
            return false;
        }
    }

    // A start or a pause reported; a start ends the wait of a seek.
    bool Report(MediaEvent event, MediaMessage& out)
    {
        m_reported = event == MediaEvent::Started ? Reported::Playing : Reported::Paused;
        if (event == MediaEvent::Started)
            m_seeking = false;
        out = {event, {}};
        return true;
    }

    GstElement* m_pipeline = nullptr;
    GstBus* m_bus = nullptr;
    // The last of the starts and pauses reported.
    enum class Reported { Nothing, Playing, Paused } m_reported = Reported::Nothing;
    bool (*m_pacedByReader)();
    bool m_paced = false;              // the sound is read at its reader's pace (set at opening)
    GstAppSink* m_audioSink = nullptr; // the pipeline's, while it is open
    GstClock* m_clock = nullptr;       // paced by the reader: the clock it moves on
    uint64_t m_clockFrames = 0;        // how far it has moved the clock, in frames of sound
    bool m_hasAudio = false;
    bool m_seeking = false;             // a seek waits for its start to be reported
    std::atomic<bool> m_refused{false}; // the stream declared frames too large: nothing more flows

    std::mutex m_frameMutex;
    std::string m_refusal; // why the stream was refused
    std::vector<uint8_t> m_frame;
    int32_t m_width = 0, m_height = 0;

    std::mutex m_audioMutex;
    std::deque<int16_t> m_audio;
};

std::unique_ptr<MediaPlayer> Create(bool (*pacedByReader)(), std::string& error)
{
    if (!StartGStreamer(error))
        return nullptr;
    return std::make_unique<GstMediaPlayer>(pacedByReader);
}

const MediaModule kModule = {Create};
} // namespace
} // namespace host

extern "C" __attribute__((visibility("default"))) const host::MediaModule* ZorvaneMediaModule()
{
    return &host::kModule;
}
