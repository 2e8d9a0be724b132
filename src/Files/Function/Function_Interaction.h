#pragma once
// The dialog, keyboard and mouse built-ins ("show_message", ...).

void InitInteractionFunctions();
