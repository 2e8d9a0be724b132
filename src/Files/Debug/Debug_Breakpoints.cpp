/*
 * Applies the editor's breakpoint changes to the shared table and keeps that table in step with
 * the listed code records. An address is accepted only where walking the instructions of its
 * record lands exactly on it. Each request item is read in full before it is judged, so an ignored
 * address does not shift the reading of the next one. Condition blocks are allocated by the
 * request, held by the table entries and freed here.
 */
#include "Files/Debug/Debug_Breakpoints.h"

#include "Files/Code/Code_Code.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/VM_Break.h"
#include "Files/Code/VM_Format.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Debug/Debug_Packet.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Platform/MemoryManager.h"

namespace {
bool IsEmpty(const VMBreakpoint& entry)
{
    return entry.address == VM_BREAKPOINT_EMPTY || entry.address == 0;
}

// The code record whose words hold the address, or null.
const VMBuffer* CodeHolding(uint64_t address)
{
    for (CCode* code = g_pCCodeList; code != nullptr; code = code->next) {
        const VMBuffer* buffer = code->bytecode;
        if (buffer == nullptr || buffer->words == nullptr || buffer->size <= 0)
            continue;
        const auto start = reinterpret_cast<uint64_t>(buffer->words);
        // The size counts bytes, not words, so it can be added to the start address directly.
        if (address >= start && address < start + static_cast<uint64_t>(buffer->size))
            return buffer;
    }
    return nullptr;
}

void RemoveEntry(VMBreakpoint& entry)
{
    MemoryManager::Free(entry.condition);
    entry.condition = nullptr;
    VM_RemoveBreakpoint(entry.address);
}
} // namespace

bool Debug_IsInstructionAddress(uint64_t address)
{
    const VMBuffer* buffer = CodeHolding(address);
    if (buffer == nullptr)
        return false;
    const uint64_t offset = address - reinterpret_cast<uint64_t>(buffer->words);
    if (offset % 4 != 0)
        return false;
    // Instructions differ in length, so only a walk from the first word tells starts from
    // operands. If the first instruction takes 8 bytes, offset 4 moves pc from 0 to 8, and 8 != 4
    // gives false.
    uint64_t pc = 0;
    while (pc < offset) {
        const uint32_t word = buffer->words[pc / 4];
        pc += static_cast<uint64_t>(VM_InstructionSize(word == VM_BREAKPOINT_WORD ? 0 : word));
    }
    return pc == offset;
}

const VMBreakpoint* Debug_FindBreakpoint(uint64_t address)
{
    for (int32_t i = 0; i < VM_BREAKPOINT_COUNT - 1; ++i) {
        if (!IsEmpty(g_VMBreakpoints[i]) && g_VMBreakpoints[i].address == address)
            return &g_VMBreakpoints[i];
    }
    return nullptr;
}

void Debug_DropStaleBreakpoints()
{
    for (VMBreakpoint& entry : g_VMBreakpoints) {
        if (!IsEmpty(entry) && CodeHolding(entry.address) == nullptr)
            RemoveEntry(entry);
    }
}

void Debug_ClearBreakpoints()
{
    // Entries whose code has gone leave the table first, so that words are put back only at
    // addresses that still lie in listed code.
    Debug_DropStaleBreakpoints();
    VM_RestoreBreakpointWords();
    for (VMBreakpoint& entry : g_VMBreakpoints) {
        MemoryManager::Free(entry.condition);
        entry.condition = nullptr;
    }
    VM_ClearBreakpoints();
}

void Debug_ReadBreakpoints(DebugRequest& request)
{
    const uint32_t count = request.U32();
    g_DebugLink.breakpointsReceived = true;
    const bool conditions = Runner_IsNewerGame();
    for (uint32_t i = 0; i < count && !request.Failed(); ++i) {
        const uint64_t address = request.U64();
        const uint32_t set = request.U32();
        uint8_t* condition = nullptr;
        uint32_t length = 0;
        // Older games send no condition fields, so reading a length there would swallow the next
        // item's address.
        if (conditions) {
            length = request.U32();
            condition = request.Bytes(length);
        }
        if (request.Failed()) {
            MemoryManager::Free(condition);
            break;
        }
        // A condition block of length 0 stands for no condition.
        if (length == 0) {
            MemoryManager::Free(condition);
            condition = nullptr;
        }
        // Clearing does not ask whether the address is still an instruction, so a breakpoint in
        // vanished code can be removed too.
        if (set == 0) {
            MemoryManager::Free(condition);
            for (VMBreakpoint& entry : g_VMBreakpoints) {
                if (!IsEmpty(entry) && entry.address == address) {
                    RemoveEntry(entry);
                    break;
                }
            }
            continue;
        }
        // A second set for the same address keeps the entry and its old condition; the new
        // condition is dropped.
        if (Debug_FindBreakpoint(address) != nullptr || !Debug_IsInstructionAddress(address)) {
            MemoryManager::Free(condition);
            continue;
        }
        VM_AddBreakpoint(address, length, condition);
        if (Debug_FindBreakpoint(address) == nullptr)
            MemoryManager::Free(condition);
    }
}
