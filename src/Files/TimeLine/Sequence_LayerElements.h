#pragma once
// Sequences' side of what layers ask of them (Room_SequenceHooks.h): sequence elements' instances,
// sprite elements animated by their sprite's own sequence, and rooms' own lists of sequences.

// Fills every entry of the layers' sequence hooks (start-up); true when they are sequences' own.
void Sequence_InstallLayerHooks();
bool Sequence_LayerHooksInstalled();
