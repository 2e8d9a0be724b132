// Ogg Vorbis streams of generated sounds, encoded with libvorbisenc.

#include "support/GameFileBuilder_Sound.h"

#include <vorbis/vorbisenc.h>

#include <cstdlib>
#include <stdexcept>

namespace {
// Copies the page at once, because its pointers lead into the stream's own buffers, which later
// stream calls reuse.
void Append(std::vector<uint8_t>& out, const ogg_page& page)
{
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}
} // namespace

// Takes interleaved samples, and channels must not be 0 because the frame count is divided by it.
// The data goes from sample blocks to packets to pages, and the pages are appended to the result.
std::vector<uint8_t> OggVorbisImage(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate)
{
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, static_cast<long>(rate), 0.5f) != 0) {
        vorbis_info_clear(&info);
        throw std::runtime_error("the Ogg Vorbis encoder refuses this rate or channel count");
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    // A fixed serial number keeps the output the same from build to build.
    ogg_stream_init(&stream, 0x5a56);

    std::vector<uint8_t> out;
    ogg_packet header, commentHeader, codeHeader;
    // A Vorbis stream starts with these three packets in this order. Flushing them here makes the
    // audio start on a fresh page, as the format requires.
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0)
        Append(out, page);

    // Takes out every block the encoder has ready, passes it through the bitrate manager and
    // queues the packets. Pageout hands over full pages only, so a rest can stay in the stream
    // until the final flush.
    auto drain = [&] {
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0)
                    Append(out, page);
            }
        }
    };
    // Integer division leaves out an incomplete last frame.
    const size_t frames = samples.size() / channels;
    const size_t kSlice = 1024;
    for (size_t start = 0; start < frames; start += kSlice) {
        // The last slice may be shorter: 2500 frames go in as 1024, 1024 and 452.
        const size_t count = start + kSlice <= frames ? kSlice : frames - start;
        float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
        for (size_t i = 0; i < count; ++i)
            for (uint16_t ch = 0; ch < channels; ++ch)
                buffer[ch][i] = static_cast<float>(samples[(start + i) * channels + ch]) / 32768.0f;
        vorbis_analysis_wrote(&dsp, static_cast<int>(count));
        drain();
    }
    // The end of the stream: the last packets carry the exact sample count.
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    while (ogg_stream_flush(&stream, &page) != 0)
        Append(out, page);
    // The library's C structures have no destructors. They are cleared in reverse order of their
    // setup, the info last because the analysis state refers to it.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}
