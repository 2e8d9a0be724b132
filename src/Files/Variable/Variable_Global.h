#pragma once
// The table of variables the game's code declared global.

// Makes the declared-global table (after a successful load).
void Variable_Global_InitTable();
