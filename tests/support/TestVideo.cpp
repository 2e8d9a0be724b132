/*
 * Makes the small video files that the tests play. Corrupt files are written directly as bytes,
 * while the other kinds are made by running gst-launch-1.0 with the words from PipelineWords. The
 * launcher is looked up on PATH first, so a missing tool is reported separately from a pipeline
 * that fails.
 */
#include "support/TestVideo.h"

#include "support/ChildProcess.h"

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace {
namespace fs = std::filesystem;

// Returns the first match in PATH order, skipping empty entries, or an empty string when no folder
// has the program.
std::string FindProgram(const char* name)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && fs::exists(fs::path(folder) / name))
            return (fs::path(folder) / name).string();
    return {};
}

// The pipeline as gst-launch-1.0's argument words: the two halves of the picture joined one after
// the other, and the sound, into one muxer.
std::vector<std::string> PipelineWords(const fs::path& file, TestVideoKind kind)
{
    const bool large = kind == TestVideoKind::TooLarge;
    // TooLarge is an Ogg file as well, so it takes the same encoders and muxer and differs only in
    // picture size and frame count.
    const bool ogg = kind == TestVideoKind::OggTheora || large;
    const std::string caps = std::string("video/x-raw,format=I420,") +
                             (large ? "width=16400,height=16" : "width=160,height=120") + ",framerate=30/1";
    // Each half has 45 frames, 1.5 seconds at 30 per second. The sound is 144 buffers of 1000
    // samples, 3 seconds at 48,000 Hz, which matches both halves together; TooLarge has just 4
    // frames beside the same sound.
    const std::string half = large ? "num-buffers=2" : "num-buffers=45";
    std::vector<std::string> words = {"-q", "concat", "name=pictures", "!", caps};
    if (ogg)
        words.insert(words.end(), {"!", "theoraenc"});
    // The muxer is named here so that the sound branch, added last, can link to it as "mux.", just
    // as the picture sources link to "pictures.".
    words.insert(words.end(),
                 {"!", ogg ? "oggmux" : "avimux", "name=mux", "!", "filesink", "location=" + file.string()});
    // The order of the patterns is the order of the halves. Both sources carry the same caps, so
    // the picture format does not change at the join.
    for (const char* pattern : {"pattern=smpte75", "pattern=blue"})
        words.insert(words.end(), {"videotestsrc", half, pattern, "!", caps, "!", "pictures."});
    words.insert(words.end(), {"audiotestsrc", "num-buffers=144", "samplesperbuffer=1000", "freq=440", "!",
                               "audio/x-raw,format=S16LE,rate=48000,channels=2,layout=interleaved"});
    if (ogg)
        words.insert(words.end(), {"!", "audioconvert", "!", "vorbisenc"});
    words.insert(words.end(), {"!", "mux."});
    return words;
}
} // namespace

bool TestVideoKindNamed(const std::string& name, TestVideoKind& kind)
{
    // An unknown name leaves kind as the caller set it.
    if (name == "avi")
        kind = TestVideoKind::RawAvi;
    else if (name == "ogg")
        kind = TestVideoKind::OggTheora;
    else if (name == "corrupt")
        kind = TestVideoKind::Corrupt;
    else if (name == "toolarge")
        kind = TestVideoKind::TooLarge;
    else
        return false;
    return true;
}

bool MakeTestVideo(const fs::path& file, TestVideoKind kind, std::string& error)
{
    if (kind == TestVideoKind::Corrupt) {
        std::ofstream out(file, std::ios::binary);
        std::string bytes = "RIFF\x10\x27\x00\x00"
                            "AVI LIST";
        // The fixed seed gives the same noise on every run. The top byte is used because the low
        // bits of such a generator repeat after short periods.
        uint32_t noise = 12345;
        for (int i = 0; i < 10000; ++i) {
            noise = noise * 1103515245u + 12345u;
            bytes.push_back(static_cast<char>(noise >> 24));
        }
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return out.good();
    }
    const std::string launcher = FindProgram("gst-launch-1.0");
    if (launcher.empty()) {
        error = "gst-launch-1.0 is not installed (Debian gstreamer1.0-tools)";
        return false;
    }
    TempDir scratch("zv_video_make");
    const ChildResult run = RunChild(launcher.c_str(), PipelineWords(file, kind), scratch.Path());
    // The exit status means something only after a normal exit, so WIFEXITED is tested before
    // WEXITSTATUS. The last check catches a run that reports success but leaves no file.
    if (!run.started || run.timedOut || !WIFEXITED(run.waitStatus) || WEXITSTATUS(run.waitStatus) != 0 ||
        !fs::exists(file)) {
        error = "gst-launch-1.0 failed: " + run.err;
        return false;
    }
    return true;
}
