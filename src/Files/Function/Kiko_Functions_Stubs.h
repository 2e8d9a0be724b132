#pragma once
// The deprecated in-app-purchase names and the fixed-answer stubs of other platforms' names.

// Registers the eight deprecated in-app-purchase names ("iap_status", ...).
void InitIAPFunctions();
// Registers the small fixed-answer functions and every stub name ("switch_get_operation_mode", ...).
void InitPlatformStubFunctions();
