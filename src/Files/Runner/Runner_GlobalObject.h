#pragma once
// The script object that holds the global variables, made before the game's chunks are read, with
// the container that keeps engine-held objects (instances in rooms, time-source callbacks) alive.

// Numbers the collector's generations, stamps the objects made during the load as the oldest
// generation, makes the global object (a slot for every global and instance variable) and its
// "ObjectContainer", roots both in generation 4 and starts the collector's thread.
void Form_BeginGlobalObjects();
// After the load: new objects are the youngest generation again.
void Form_EndGlobalObjects();
