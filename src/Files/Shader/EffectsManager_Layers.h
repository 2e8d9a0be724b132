#pragma once
// The effects of room layers: made from the effect data stored with a room's layers (or from layer
// names beginning "effect_" or "filter_") at game start, stepped once per frame, told of room start
// and end, and released at game end.

#include "Files/Code/Code_Value.h"

#include <cstdint>

class CInstance;
class CLayer;
class CRoom;
class KKObjectBase;

// Game start: sets up the layer effects of every stored room, once until FX_Shutdown.
void FX_Init();
// Game end: releases the effects of every room's effect layers and empties their lists, drops the
// constructors' self and frees the temporary surfaces.
void FX_Shutdown();
// Makes the layer's effect from its stored effect data, or from its name.
void FX_SetupLayerEffect(CRoom* room, CLayer* layer);
// Calls the host's member when it is a method, with self the host.
void FX_CallEffectMethod(KKObjectBase* host, const char* name, int32_t argc, RValue* args);
// Calls the method without arguments on the host of every effect in the room's effect layers;
// with visibleOnly, invisible layers are skipped.
void FX_CallLayerEffectMethods(CRoom* room, const char* name, bool visibleOnly);
// Once per step: applies each effect layer's requested enabled flag and calls "step" of each
// visible, enabled layer's effect once per frame; then prunes the temporary surfaces and advances
// the frame counter.
void FX_StepLayerEffects(CRoom* room);
// The frame counter: 0 at start, advanced by each FX_StepLayerEffects.
int32_t FX_FrameCounter();
// The self with which effect constructors run; null before FX_Init and after FX_Shutdown.
CInstance* FX_SelfInstance();
