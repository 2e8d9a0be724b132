#pragma once
// The graphics built-ins ("display_get_width", ...).

void InitGraphicFunctions();
