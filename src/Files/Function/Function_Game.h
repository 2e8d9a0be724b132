#pragma once
// The Game family of built-ins: creating, finding, (de)activating and destroying instances, the
// collision, position and containment queries, moving self, changing rooms, ending or restarting
// the game.

// Registers the family's built-ins in the family's order.
void InitGameFunctions();
// The room and game control block of the family (room_goto .. scheduler_resolution_get), in order.
void InitGameRoomFunctions();
// The high-score table's built-ins (highscore_add .. highscore_value, draw_highscore), last in the
// family.
void InitHighScoreFunctions();
