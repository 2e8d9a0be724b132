#pragma once
// The particle systems' layer elements in the current room: placing, replacing and removing them,
// the queue of systems whose depth changed, and the detaching and re-attaching at room changes.
// Elements exist only in games with room layers: in the others a new dynamic layer would turn the
// room over to layer drawing, where its instances have no elements.

#include <cstdint>

struct CLayerParticleElement;
struct CParticleSystem;

// True in a game with room layers.
bool ParticleLayers_Enabled();
// A new element for a system being made: on the layer of that id in the target room when it is the
// current room, else at depth 0 of the current room. Its id (the element in *element, the depth of
// its layer in *depth), or -1 when there is no such layer or no element could be placed. Without a
// current room the system waits for the next room start: 0 and no element.
int32_t ParticleLayers_PlaceNewElement(int32_t layerId, CLayerParticleElement** element, float* depth);
void ParticleLayers_SetElementSystem(CLayerParticleElement* element, int32_t systemId);
// Clearing with relayer: an element missing from the current room, or on a layer whose depth is
// not 0, is replaced by one at depth 0.
void ParticleLayers_ResetToDepthZero(int32_t id, CParticleSystem* system);
void ParticleLayers_RemoveElement(int32_t elementId);
void ParticleLayers_QueueDepthChange(int32_t id);
void ParticleLayers_ForgetDepthChange(int32_t id);
