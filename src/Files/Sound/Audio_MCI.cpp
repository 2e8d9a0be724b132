/*
 * Plays music by sending text commands to the media command interface, each naming its file by the
 * alias number in g_MCIAlias. MCI_PlayFile raises the number and opens the file under it; volume,
 * pause, resume, status and stop then act on that number only. Zero means that no file is current,
 * which MCI_Stop and MCI_CloseAll restore. Failed commands are logged and the sequence carries on.
 */
#include "Files/Sound/Audio_MCI.h"

#include "Files/Base/Console.h"
#include "Files/Support/Support_GameFolders.h"
#include "Host/Audio/MediaCommands.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

int32_t g_MCIAlias = 0;
float g_MusicVolume = 1.0f;
float g_MusicFadeStep = 0.0f;
int32_t g_MusicFadeTicks = 0;

namespace {
// Overwritten by the next failing command, so the text has to be logged before another one is
// sent.
char g_MCIErrorText[1024];

// Sends one formatted command; a failure is turned into its text (in g_MCIErrorText) and false.
bool Send(char* answer, uint32_t answerSize, const char* format, ...) __attribute__((format(printf, 3, 4)));
bool Send(char* answer, uint32_t answerSize, const char* format, ...)
{
    char command[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(command, sizeof(command), format, args);
    va_end(args);
    const uint32_t error = host::MediaSendString(command, answer, answerSize);
    if (error == 0)
        return true;
    host::MediaGetErrorString(error, g_MCIErrorText, sizeof(g_MCIErrorText));
    return false;
}

// A failed status query counts as not playing. The mode word is compared without regard to case.
bool ModeIs(bool alsoPaused)
{
    char answer[1024] = {};
    if (!Send(answer, sizeof(answer), "status MediaFile%d mode", g_MCIAlias)) {
        DebugConsole.Output("error getting mp3 status - %s\n", g_MCIErrorText);
        return false;
    }
    return strcasecmp(answer, "playing") == 0 || (alsoPaused && strcasecmp(answer, "paused") == 0);
}
} // namespace

void MCI_PlayFile(const char* name, bool loop)
{
    std::string path(name);
    // A name with a leading slash or backslash is used as it stands; others are appended directly
    // to the data folder, with no separator added.
    if (name[0] != '\\' && name[0] != '/')
        path = std::string(GameFolders_Data()) + name;
    g_MCIAlias += 1;
    if (!Send(nullptr, 0, "open \"%s\" type mpegvideo alias MediaFile%d", path.c_str(), g_MCIAlias))
        DebugConsole.Output("error opening mp3 file %s - %s\n", path.c_str(), g_MCIErrorText);
    if (!Send(nullptr, 0, "set MediaFile%d time format milliseconds", g_MCIAlias))
        DebugConsole.Output("error opening set file time format for %s - %s\n", path.c_str(), g_MCIErrorText);
    if (!Send(nullptr, 0, "set MediaFile%d seek exactly on", g_MCIAlias))
        DebugConsole.Output("error opening set file seek exactly for %s - %s\n", path.c_str(), g_MCIErrorText);
    if (!Send(nullptr, 0, loop ? "play MediaFile%d repeat" : "play MediaFile%d", g_MCIAlias))
        DebugConsole.Output("error playing file for %s - %s\n", path.c_str(), g_MCIErrorText);
    // The level belongs to the open file, so the current music volume has to be sent again for
    // each new one.
    MCI_SetVolume(g_MusicVolume);
}

void MCI_SetVolume(float volume)
{
    if (g_MCIAlias == 0)
        return;
    // The command takes thousandths, with the fraction dropped: a volume of 0.5 is sent as 500.
    const int32_t level = static_cast<int32_t>(volume * 1000.0f);
    if (!Send(nullptr, 0, "setaudio MediaFile%d volume to %d", g_MCIAlias, level))
        DebugConsole.Output("error setting mp3 volume to %g(%d) - %s\n", static_cast<double>(volume), level,
                            g_MCIErrorText);
}

void MCI_Pause()
{
    if (!Send(nullptr, 0, "pause MediaFile%d", g_MCIAlias))
        DebugConsole.Output("error pausing mp3 file - %s\n", g_MCIErrorText);
}

void MCI_Resume()
{
    if (!Send(nullptr, 0, "resume MediaFile%d", g_MCIAlias))
        DebugConsole.Output("error resuming mp3 file - %s\n", g_MCIErrorText);
}

bool MCI_IsPlaying()
{
    return ModeIs(false);
}

bool MCI_IsPlayingOrPaused()
{
    return ModeIs(true);
}

void MCI_Stop()
{
    // The alias test comes first so that no status command is sent without a current file. Paused
    // counts too, otherwise a paused file would stay open.
    if (g_MCIAlias == 0 || !MCI_IsPlayingOrPaused())
        return;
    if (!Send(nullptr, 0, "seek MediaFile%d to start", g_MCIAlias))
        DebugConsole.Output("error stopping mp3 file seeking - %s\n", g_MCIErrorText);
    if (!Send(nullptr, 0, "stop MediaFile%d", g_MCIAlias))
        DebugConsole.Output("error stopping mp3 - %s\n", g_MCIErrorText);
    if (!Send(nullptr, 0, "close MediaFile%d", g_MCIAlias))
        DebugConsole.Output("error closing mp3 - %s\n", g_MCIErrorText);
    // Cleared even if a command above failed, so later volume changes and stops do nothing until
    // another file is played.
    g_MCIAlias = 0;
}

void MCI_Shutdown()
{
    MCI_Stop();
}

void MCI_CloseAll()
{
    host::MediaCloseAll();
    g_MCIAlias = 0;
}
