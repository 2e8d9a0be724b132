#pragma once
// The topics of the resource family, registered by InitResourceFunctions in this order.

void InitSpriteFunctions();
// The nine-slice names, registered by InitSpriteFunctions in their place.
void InitSpriteNineSliceFunctions();
void InitObjectFunctions();
void InitRoomFunctions();
void InitTimeLineFunctions();
void InitScriptFunctions();
// Only for games of major version 2 or more.
void InitSequenceFunctions();
// The keyframe and curve readers of tracks, after the sequence names.
void InitSequenceTrackFunctions();
// The makers of tracks, keyframes and key payloads, after the track readers.
void InitSequenceNewFunctions();
// Only for games of major version 2 or more, after the sequence names.
void InitAnimCurveFunctions();
void InitEffectFunctions();
