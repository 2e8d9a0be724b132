#pragma once
// Rollback input: the input definitions (which keys, buttons and axes a record holds), the packing
// of the local devices into the small bit record the session exchanges, the per-player records of
// each simulated frame, and the struct that rollback_get_input answers.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class KKObjectBase;

struct InputDefinition {
    std::string label;
    uint32_t keyCode;
};

int32_t RollbackInput_GetBitWidth(uint32_t keyCode);
void RollbackInput_Define(KKObjectBase* definition);
void RollbackInput_DefineMock(int32_t playerId, KKObjectBase* definition);
void RollbackInput_SetDefaultDefinitions();
int32_t RollbackInput_InputSize();
void RollbackInput_AllocateBuffers(int32_t numPlayers);
// The local record, filled from the live devices.
const std::vector<uint8_t>& RollbackInput_GatherLocal();
// The buffer the session fills with every player's input of the frame being simulated.
std::vector<uint8_t>& RollbackInput_NewFrame();
// The last simulated frame's inputs: the input block of a saved state.
std::vector<uint8_t>& RollbackInput_LastFrame();
void RollbackInput_Distribute();
KKObjectBase* RollbackInput_GetInputStruct(int32_t playerId, bool syncTest);
void RollbackInput_Clear();
