/*
 * Binds the script names of the Misc built-ins to their handlers, some directly and the rest
 * through one Init function per group. Steam mode and the game's version are read while
 * registering, so both must be settled before the call; changing them later neither adds nor
 * removes a name.
 */
#include "Files/Function/Function_Misc.h"

#include "Files/Base/StartFlags.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_FrameSettings.h"
#include "Files/Function/Function_Misc_Family.h"
#include "Files/Function/Function_OS.h"
#include "Files/GameFile/GameFile_Version.h"

void InitMiscFunctions()
{
    const bool newerGame = Runner_IsNewerGame();
    InitMiscEventFunctions();
    if (!g_SteamMode)
        InitMiscExternalFunctions();
    Function_Add("window_handle", F_WindowHandle, 0);
    Function_Add("window_device", F_WindowDevice, 0);
    InitMiscDebugFunctions();
    if (newerGame)
        InitMiscGifFunctions();
    InitMiscAlarmFunctions();
    InitMiscVariableFunctions();
    if (newerGame)
        InitMiscCollectorFunctions();
    Function_Add("clipboard_has_text", F_ClipboardHasText, 0);
    Function_Add("clipboard_set_text", F_ClipboardSetText, 1);
    Function_Add("clipboard_get_text", F_ClipboardGetText, 0);
    InitMiscDateFunctions();
    Function_Add("game_set_speed", F_GameSetSpeed, 2);
    Function_Add("game_get_speed", F_GameGetSpeed, 2);
    InitMiscExtensionFunctions();
}
