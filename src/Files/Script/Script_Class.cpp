#include "Files/Script/Script_Class.h"

#include "Files/Code/Code_Code.h"
#include "Files/Runner/Runner_Code.h"
#include "Files/Runner/Runner_Form.h"
#include "Platform/MemoryManager.h"

CScript::~CScript()
{
    delete code;
    MemoryManager::Free(source);
}

bool CScript::LoadFromChunk(uint32_t entryOffset)
{
    delete code;
    code = nullptr;
    MemoryManager::Free(source);
    source = nullptr;
    name = nullptr;
    codeIndex = 0;

    ByteReader entry = Form_File().At(entryOffset);
    const uint32_t nameOffset = entry.U32();
    const uint32_t second = entry.U32();
    if (!entry.Ok()) {
        Form_LoadError("the script at offset %u does not lie in the file", entryOffset);
        return false;
    }
    if (!Form_ReadString(nameOffset, &name, "script name"))
        return false;
    if (g_CodeChunks.codePresent) {
        codeIndex = static_cast<int32_t>(second);
        return true;
    }
    const char* text = nullptr;
    if (!Form_ReadString(second, &text, "script source text"))
        return false;
    source = text != nullptr ? KKStrDup(text) : nullptr;
    return true;
}

bool CScript::Compile(const char** error)
{
    if (g_CodeTables.codeCount <= 0) {
        *error = "the game file holds no compiled code";
        return false;
    }
    if ((static_cast<uint32_t>(codeIndex) & 0x7FFFFFFFu) >= static_cast<uint32_t>(g_CodeTables.codeCount)) {
        *error = "the script's code index lies outside the code table";
        return false;
    }
    delete code;
    code = new CCode(codeIndex);
    return true;
}
