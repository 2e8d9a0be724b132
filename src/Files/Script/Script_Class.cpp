/*
 * Fills a script record from its entry in the game file and, on request, makes its code record.
 * LoadFromChunk has to come before Compile, because Compile takes the code index from m_index.
 * Both release a code record made earlier and raise g_ScriptTableVersion once the record has
 * changed.
 */
#include "Files/Script/Script_Class.h"

#include "Files/Code/Code_Code.h"
#include "Files/GameFile/GameFile_Form.h"
#include "Files/Script/Script_Main.h"
#include "Platform/MemoryManager.h"

#include <new>

CScript::~CScript()
{
    ++g_ScriptTableVersion;
    MemoryManager::Free(m_pSource);
}

void CScript::ReleaseCode()
{
    // A record in a room was made by placement new, so only its destructor runs; delete would free
    // memory that belongs to the room's owner.
    if (m_codeInRoom)
        m_pCode->~CCode();
    else
        delete m_pCode;
    m_pCode = nullptr;
    m_codeInRoom = false;
}

bool CScript::LoadFromChunk(const ByteReader& file, uint32_t entryOffset)
{
    ReleaseCode();
    ++g_ScriptTableVersion;
    MemoryManager::Free(m_pSource);
    m_pSource = nullptr;
    m_pName = nullptr;
    m_index = 0;

    ByteReader entry = file.At(entryOffset);
    const uint32_t nameOffset = entry.U32();
    const uint32_t second = entry.U32();
    if (!entry.Ok()) {
        Form_LoadError("the script at offset %u does not lie in the file", entryOffset);
        return false;
    }
    if (!Form_ReadString(file, nameOffset, &m_pName, "script name"))
        return false;
    if (g_CodeTables.codePresent) {
        m_index = static_cast<int32_t>(second);
        return true;
    }
    const char* text = nullptr;
    if (!Form_ReadString(file, second, &text, "script source text"))
        return false;
    m_pSource = text != nullptr ? KKStrDup(text) : nullptr;
    return true;
}

bool CScript::Compile(const char** error, CodeRoom* room)
{
    if (g_CodeTables.codeCount <= 0) {
        *error = "the game file holds no compiled code";
        return false;
    }
    // Masking off bit 31 lets a constructor's index pass the range check: 0x80000005 is tested as
    // 5, while CCode gets m_index unmasked.
    if ((static_cast<uint32_t>(m_index) & 0x7FFFFFFFu) >= static_cast<uint32_t>(g_CodeTables.codeCount)) {
        *error = "the script's code index lies outside the code table";
        return false;
    }
    ReleaseCode();
    if (room != nullptr)
        m_pCode = new (room->code) CCode(m_index, 0, room->bytecode);
    else
        m_pCode = new CCode(m_index);
    m_codeInRoom = room != nullptr;
    ++g_ScriptTableVersion;
    return true;
}
