#include "Files/Function/Function_InputRecord.h"

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/IO/IO_Record.h"

namespace {
// (flags): bit 0 mouse device 0, bit 1 all ten mouse devices, bit 2 the keyboard.
void F_RecordInputPlayback(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc >= 1)
        InputRecorder_StartRecording(KKGetInt32(args, 0));
}

// (file name in the save area).
void F_SaveInputPlayback(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc >= 1)
        InputRecorder_Save(KKGetString(args, 0));
}

// (file name). A recording that does not load is not played.
void F_InputPlayback(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc >= 1 && InputRecorder_Load(KKGetString(args, 0)))
        InputRecorder_StartPlayback();
}
} // namespace

void InitInputRecordFunctions()
{
    Function_Add("tlx_record_input_playback", F_RecordInputPlayback, 1);
    Function_Add("tlx_save_input_playback", F_SaveInputPlayback, 1);
    Function_Add("tlx_input_playback", F_InputPlayback, 1);
}
