#pragma once
// The topics of the resource family, registered by InitResourceFunctions in this order.

void InitSpriteFunctions();
void InitObjectFunctions();
void InitRoomFunctions();
void InitTimeLineFunctions();
void InitScriptFunctions();
