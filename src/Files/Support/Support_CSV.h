#pragma once
// Comma-separated text files read into a new ds_grid of strings, as "load_csv" gives them to
// games. The grid is as wide as the first non-blank line has fields and as high as the file has
// non-blank lines; blank lines and runs of line ends (CR, LF or both) count nothing.

#include <cstdint>

// The id of the new grid, or -1 (missing, empty or only line ends, or no grid could be made).
// The file is taken from the save area when it is there, else from beside the game.
int32_t CSV_Load(const char* name);

// Splits each NUL-terminated line into fields and stores them as strings in row y of the grid;
// fields past the grid's width are dropped. False when the line starts are null or the id names
// no grid.
bool CSV_FillGrid(char** lineStarts, int32_t lineCount, int32_t columnCount, int32_t gridId);
