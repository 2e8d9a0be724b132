#pragma once
// The input recorder's built-ins: "tlx_record_input_playback", "tlx_save_input_playback" and
// "tlx_input_playback".

void InitInputRecordFunctions();
