#pragma once
// The game commands behind the script functions: ending and restarting the game. The instance
// commands and the room changes are the world's (Object_Commands.h, Room_Current.h).

#include "Files/Object/Object_Commands.h"
#include "Files/Run/Run_Room.h"

#include <cstdint>

// Runs the game-end code once and asks for the game to end.
void Command_EndGame();
void Command_RestartGame();
