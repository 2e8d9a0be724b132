/*
 * Passes the start, stop and release of a sequence element on to the functions installed in
 * g_LayerSequenceHooks. While an entry is null, a start reports false and a stop or release does
 * nothing.
 */
#include "Files/Room/Room_SequenceHooks.h"
#include "Files/Room/Room_LayersInternal.h"

LayerSequenceHooks g_LayerSequenceHooks;

bool Layer_StartSequenceElement(CRoom* room, CLayerSequenceElement* element)
{
    return g_LayerSequenceHooks.startElement != nullptr && g_LayerSequenceHooks.startElement(room, element);
}

void Layer_StopSequenceElement(CRoom* room, CLayerSequenceElement* element)
{
    if (g_LayerSequenceHooks.stopElement != nullptr)
        g_LayerSequenceHooks.stopElement(room, element);
}

void Layer_ReleaseSequenceElement(CLayerSequenceElement* element)
{
    if (g_LayerSequenceHooks.releaseElement != nullptr)
        g_LayerSequenceHooks.releaseElement(element);
}
