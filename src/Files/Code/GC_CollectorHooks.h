#pragma once
// What the collector needs from the room, camera, layer, debugger and language code. Their owners
// set these when they start; a hook left null means "absent".

#include <cstdint>

class KKObjectBase;

struct GCEngineHooks {
    // True while a room is current (`Run_CurrentRoom` is set): only then are the three engine
    // roots below added to each step.
    bool (*roomExists)() = nullptr;
    // The hidden instance used as self by layer begin and end scripts (`Layer_ScriptSelf`).
    KKObjectBase* (*layerScriptSelf)() = nullptr;
    // The hidden instance used as self by camera scripts (`Camera_ScriptSelf`).
    KKObjectBase* (*cameraScriptSelf)() = nullptr;
    // The debugger's evaluation instance of watches and breakpoint conditions.
    KKObjectBase* (*debugEvaluationInstance)() = nullptr;
    // The game's frames per second, which paces the collector thread.
    double (*frameRate)() = nullptr;
};

extern GCEngineHooks g_GCEngineHooks;
