#pragma once
// The game commands behind the script functions: ending and restarting the game and changing
// rooms. The instance commands are the world's (Object_Commands.h).

#include "Files/Object/Object_Commands.h"
#include "Files/Run/Run_Room.h"

#include <cstdint>

// Runs the game-end code once and asks for the game to end.
void Command_EndGame();
void Command_RestartGame();
void Command_RoomGoto(int32_t room);
void Command_RoomRestart();
void Command_RoomGotoNext();
void Command_RoomGotoPrevious();
