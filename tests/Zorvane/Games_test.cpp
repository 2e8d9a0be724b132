// Game-level tests: every folder of tests/games is a game (game.json and its .zasm code) that mkgame
// builds and the real runner plays, headless, in a scratch folder. What the game writes is compared
// with the folder's expected.txt, line for line, after the engine's own start and shutdown lines (shown
// with "-verbose") and the notices of a machine without a display or sound are left out. Lines of
// expected.txt that start with "#!" set the run instead:
//   #! args A B ...   more command-line arguments, put before "-game" ("{scratch}" stands for the scratch folder, here
//                     and in the expected lines)
//   #! exit N         the exit code (default 0)
//   #! env NAME=VALUE  environment entries for the run (e.g. TZ=UTC for a game that reads the clock);
//                     "{game}" stands for the game's folder (e.g. PATH={game}/bin:/usr/bin:/bin for a
//                     stand-in program there)
//   #! golden SAVED GOLDEN [TOLERANCE]  the PNG the game saved as SAVED in its save area (screen_save,
//                     surface_save) matches GOLDEN of the game folder, each channel within TOLERANCE
//                     (default 2); ZV_UPDATE_GOLDEN=1 writes GOLDEN from the saved file
//   #! playback FILE X,Y ...  writes FILE in the game's folder as a "-playback" input file, one frame
//                     per X,Y with device 0's mouse there and nothing held, and plays the game with it
//   #! fingers FILE FRAME ...  writes FILE in the game's folder as an input recording of fingers
//                     (pointer devices 0-9, down while their left button is) for the game to replay
//                     with tlx_input_playback; a FRAME joins fingers with "+", each "X,Y" (down
//                     there) or "-" (up), and "*N" after it repeats it N times
//   #! server SCRIPT  runs "/usr/bin/python3 SCRIPT SCRATCH" from the game's folder first, a loopback peer
//                     that writes SCRATCH/server.args (words added to the arguments, e.g. its URLs)
//                     once it listens; it is killed after the run. "{scratch}" also stands for the
//                     scratch folder in "env" entries, "{server}" for the first word it wrote in
//                     the expected lines
//   #! copy NAME ...   files of the game's folder (an "options.ini") are put beside the game
//   #! library NAME   the C test extension library (tests/Files/Extension/TestExtension.c) is put beside
//                     the game as NAME
//   #! video FILE KIND  makes FILE in the game's folder as a test video (support/TestVideo.h): KIND
//                     avi, ogg or corrupt
//   #! music FILE SECONDS  makes FILE there as a test tone of that length (support/TestMusic.h),
//                     a WAV file when FILE ends in ".wav", else Ogg Vorbis
//   #! filesize BYTES  the runner's files may grow to BYTES only (prlimit --fsize): a full disk, on which
//                     a write fails (keep what the game prints, and the engine with -verbose, below it)
//   #! stderr         the lines after it are what standard error shows (why a stopped game ended);
//                     without it standard error is not compared
// ZV_UPDATE_GAMES=1 writes what each game printed into its expected.txt (review the difference).

#include "GamePlay.h"
#include "RunnerProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
class Games : public ::testing::TestWithParam<std::string> {};
} // namespace

TEST_P(Games, PrintWhatTheyExpect)
{
    const std::filesystem::path folder = std::filesystem::path(ZV_GAME_TESTS_DIR) / GetParam();
    TempDir scratch("zv_game");
    const std::filesystem::path game = scratch.Path() / (GetParam() + ".win");
    BuildGame(folder, game, scratch.Path());
    ASSERT_FALSE(HasFailure());
    PlayAndCompare(folder, game, scratch, std::getenv("ZV_UPDATE_GAMES") != nullptr);
}

INSTANTIATE_TEST_SUITE_P(, Games, ::testing::ValuesIn(GameFolders()), GameTestName);
