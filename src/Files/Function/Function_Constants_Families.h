#pragma once
// The constant families kept apart from Function_Constants.cpp, each taken from the table of the
// engine part that reads its numbers.

#include "Files/Function/Function_Constants.h"

// Input and the machine: gamepad buttons and axes, window cursors, operating systems, file
// attributes, network event and socket kinds.
ConstantFamily Constants_Gamepad();
ConstantFamily Constants_Cursors();
ConstantFamily Constants_OsTypes();
ConstantFamily Constants_FileAttributes();
ConstantFamily Constants_NetworkEvents();
ConstantFamily Constants_NetworkSockets();
// Drawing and assets: blend modes and factors, primitive types, layer element kinds, curve
// channel types, asset kinds.
ConstantFamily Constants_BlendModes();
ConstantFamily Constants_Primitives();
ConstantFamily Constants_LayerElements();
ConstantFamily Constants_CurveTypes();
ConstantFamily Constants_AssetKinds();
