/*
 * Keeps the one rollback record and a single parked error text. A reset destroys the session and
 * carries the chosen settings into a fresh record; an error parked during a session call is raised
 * once, later.
 */
#include "multiplayer/Rollback_State.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/GC_ObjectContainer.h"
#include "multiplayer/lib/session.h"

RollbackState g_Rollback;

namespace {
std::string s_pendingError;
}

void Rollback_SetEventParam(KKObjectBase* object)
{
    // Adding comes before removing, so an object that is set again is not released first.
    if (object != nullptr)
        AddGlobalObjectReference(object);
    if (g_Rollback.eventParam != nullptr)
        RemoveGlobalObjectReference(g_Rollback.eventParam);
    g_Rollback.eventParam = object;
}

void Rollback_ResetState()
{
    if (g_Rollback.session != nullptr) {
        Rollback_DeleteBackend(g_Rollback.session);
        delete[] g_Rollback.session->stats.peers;
        delete g_Rollback.session;
    }
    RollbackState fresh;
    fresh.frameDelay = g_Rollback.frameDelay;
    fresh.playerObject = g_Rollback.playerObject;
    fresh.playerLayerName = g_Rollback.playerLayerName;
    fresh.displayEvents = g_Rollback.displayEvents;
    fresh.useRandomInput = g_Rollback.useRandomInput;
    fresh.manualStart = g_Rollback.manualStart;
    fresh.drawRandomState = g_Rollback.drawRandomState;
    fresh.waitUntil = g_Rollback.waitUntil;
    // Must precede the assignment, which overwrites the pointer without giving up its reference.
    Rollback_SetEventParam(nullptr);
    g_Rollback = fresh;
}

void Rollback_SetPendingError(const std::string& text)
{
    // The first error wins until it is raised.
    if (s_pendingError.empty())
        s_pendingError = text;
}

void Rollback_RaisePendingError()
{
    if (s_pendingError.empty())
        return;
    // Copied and cleared first, so the same text is not raised twice.
    std::string text = s_pendingError;
    s_pendingError.clear();
    KKErrorText(text.c_str());
}
