// MCI_command: the script's text reaches the media command interpreter; "open" finds its file as
// the file functions do (the save area first, then the game's folder) and refuses a name outside
// both; a failed command answers with the error's text.

#include "Files/Function/Function_Sound.h"
#include "Host/Audio/MediaCommands.h"
#include "support/BuiltinHarness.h"
#include "support/FileAreas.h"
#include "support/TestMusic.h"

#include <gtest/gtest.h>

namespace {

class MciCommand : public ::testing::Test {
protected:
    void SetUp() override { InitSoundFunctions(); }
    void TearDown() override { host::MediaCloseAll(); }

    static std::string Reply(const std::string& command)
    {
        const BuiltinCall call = CallBuiltin("MCI_command", {command.c_str()});
        EXPECT_TRUE(call.called);
        EXPECT_TRUE(call.errors.empty());
        return call.Text();
    }

    FileAreas areas;
};

TEST_F(MciCommand, OpensTheGamesFilesAndRefusesOthers)
{
    // The save area's copy is music; the game folder's file of the same name is not.
    WriteTestMusic(areas.save / "theme.wav", 0.5, TestMusicKind::Wav);
    WriteText(areas.game / "theme.wav", "not music");
    WriteTestMusic(areas.game / "intro.ogg", 0.5, TestMusicKind::OggVorbis);
    WriteTestMusic(areas.root / "outside.wav", 0.5, TestMusicKind::Wav);
    const std::string refused = "The specified file lies outside the folders this program may open.";
    const struct {
        std::string command;
        std::string reply;
    } cases[] = {
        {"open \"theme.wav\" type mpegvideo alias theme", ""},
        {"open intro.ogg type mpegvideo alias intro", ""},
        {"status theme mode", "stopped"},
        {"play intro", ""},
        {"status intro mode", "playing"},
        {"open \"../outside.wav\" type mpegvideo alias out", refused},
        {"open \"" + (areas.root / "outside.wav").string() + "\" type mpegvideo alias out", refused},
        {"status out mode", "The specified device is not open or is not recognized by MCI."},
        {"open \"absent.wav\" type mpegvideo alias gone",
         "Cannot find the specified file. Make sure the path and filename are correct."},
        {"record theme", "The specified command is not recognized."},
        {"close theme", ""},
        {"close intro", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(Reply(c.command), c.reply);
    }
}

// A failed command is also written on the debug console, with the script's text.
TEST_F(MciCommand, ReportsAFailureOnTheConsole)
{
    const BuiltinCall call = CallBuiltin("MCI_command", {"eject all"});
    EXPECT_EQ(call.Text(), "The specified command is not recognized.");
    EXPECT_TRUE(Mentions(call.console, "MCI_command \"eject all\" - The specified command is not recognized."));
}
} // namespace
