#pragma once
// The virtual keys that input keeps, drawn by graphics over the finished frame.

// The shown keys as white rectangles over the finished frame (before it is presented).
void VirtualKey_Draw();
