#pragma once
// The topic files of the Misc family: each registers its run of the family's list, in the order
// InitMiscFunctions calls them.

void InitMiscEventFunctions();     // event_inherited .. event_perform_object
void InitMiscExternalFunctions();  // external_define, external_call, external_free
void InitMiscDebugFunctions();     // show_debug_message .. debug_get_callstack
void InitMiscGifFunctions();       // gif_add_surface, gif_save, gif_save_buffer, gif_open
void InitMiscAlarmFunctions();     // alarm_set, alarm_get
void InitMiscVariableFunctions();  // variable_global_exists .. variable_struct_remove
void InitMiscCollectorFunctions(); // gc_collect .. gc_get_target_frame_time
void InitMiscDateFunctions();      // date_current_datetime .. date_get_timezone
void InitMiscExtensionFunctions(); // extension_exists .. extension_get_option_value
