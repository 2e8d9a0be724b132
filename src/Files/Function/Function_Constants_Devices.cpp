/*
 * Builds the constant families for input devices, the operating system, files and networking. Each
 * function returns a fresh family by value, which Function_ConstantFamilies copies into its static
 * list. Gamepad values are computed from a position in a name table; the others are written out as
 * pairs of name and number.
 */
#include "Files/Function/Function_Constants_Families.h"

#include "Files/IO/Gamepad_Class.h"
#include "Files/Networking/Network_Events.h"
#include "Files/Networking/Network_Socket.h"
#include "Files/Support/Support_OS.h"

// The position in kNames decides the value, so the order must follow the pad's table. gp_face1 at
// index 0 gets GAMEPAD_FIRST_CONSTANT + 1, and the first axis, gp_axislh at index 16, gets
// GAMEPAD_FIRST_CONSTANT + 17.
ConstantFamily Constants_Gamepad()
{
    // In the order of the pad's translation table: GAMEPAD_FIRST_CONSTANT + 1 onwards.
    static const char* const kNames[GAMEPAD_CONSTANT_BUTTONS + GAMEPAD_CONSTANT_AXES] = {
        "gp_face1",      "gp_face2",  "gp_face3",  "gp_face4",  "gp_shoulderl", "gp_shoulderr", "gp_shoulderlb",
        "gp_shoulderrb", "gp_select", "gp_start",  "gp_stickl", "gp_stickr",    "gp_padu",      "gp_padd",
        "gp_padl",       "gp_padr",   "gp_axislh", "gp_axislv", "gp_axisrh",    "gp_axisrv"};
    ConstantFamily family{"gp_",
                          "Gamepad buttons for gamepad_button_check and its pressed and released forms (gp_face1 to "
                          "gp_padr), and stick axes for gamepad_axis_value (gp_axislh to gp_axisrv).",
                          {}};
    // The loop runs over the full array size. If the counts grew without new names, the extra
    // entries would be null, and a std::string cannot be made from null.
    for (int32_t i = 0; i < GAMEPAD_CONSTANT_BUTTONS + GAMEPAD_CONSTANT_AXES; ++i)
        family.constants.push_back({kNames[i], GAMEPAD_FIRST_CONSTANT + 1 + i});
    return family;
}

// The numbers run downwards with gaps, such as -5 and -20, so they are spelled out rather than
// counted in a loop.
ConstantFamily Constants_Cursors()
{
    return {"cr_",
            "Mouse cursor shapes for window_set_cursor.",
            {{"cr_default", 0},
             {"cr_none", -1},
             {"cr_arrow", -2},
             {"cr_cross", -3},
             {"cr_beam", -4},
             {"cr_size_nesw", -6},
             {"cr_size_ns", -7},
             {"cr_size_nwse", -8},
             {"cr_size_we", -9},
             {"cr_uparrow", -10},
             {"cr_hourglass", -11},
             {"cr_drag", -12},
             {"cr_appstart", -19},
             {"cr_handpoint", -21},
             {"cr_size_all", -22}}};
}

ConstantFamily Constants_OsTypes()
{
    return {"os_",
            "Operating systems, as os_type gives them (this runner answers os_windows).",
            {{"os_unknown", OS_TYPE_UNKNOWN},
             {"os_windows", OS_TYPE_WINDOWS},
             {"os_macosx", OS_TYPE_MACOSX},
             {"os_ios", OS_TYPE_IOS},
             {"os_android", OS_TYPE_ANDROID},
             {"os_linux", OS_TYPE_LINUX}}};
}

// The title is not "fa_" because the text alignments already use that prefix. Each value is a
// single bit, so a mask can combine them: fa_hidden with fa_directory is 2 + 16 = 18.
ConstantFamily Constants_FileAttributes()
{
    return {"file attributes",
            "Attributes for the mask of file_find_first (fa_directory also lists folders).",
            {{"fa_readonly", 1},
             {"fa_hidden", 2},
             {"fa_sysfile", 4},
             {"fa_volumeid", 8},
             {"fa_directory", 16},
             {"fa_archive", 32}}};
}

// network_type_non_blocking_connect stands for NETWORK_EVENT_CONNECT_RESULT, the one pair here
// whose names differ.
ConstantFamily Constants_NetworkEvents()
{
    return {"network_type_",
            "The \"type\" of the networking event's async_load map.",
            {{"network_type_connect", NETWORK_EVENT_CONNECT},
             {"network_type_disconnect", NETWORK_EVENT_DISCONNECT},
             {"network_type_data", NETWORK_EVENT_DATA},
             {"network_type_non_blocking_connect", NETWORK_EVENT_CONNECT_RESULT}}};
}

ConstantFamily Constants_NetworkSockets()
{
    return {"network_socket_",
            "Socket kinds for network_create_socket and network_create_server.",
            {{"network_socket_tcp", SOCKET_TCP},
             {"network_socket_udp", SOCKET_UDP},
             {"network_socket_bluetooth", SOCKET_BLUETOOTH},
             {"network_socket_ws", SOCKET_WS},
             {"network_socket_wss", SOCKET_WSS}}};
}
