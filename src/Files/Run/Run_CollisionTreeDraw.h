#pragma once
// Debug drawing of the instance collision tree over the window: each inner node's branches outlined
// in the colour of its level (grown by the level in pixels, so nested outlines stay apart) and the
// instances' boxes in white.

void Run_DrawCollisionTree();
