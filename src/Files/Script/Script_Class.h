#pragma once
// One script of the game: its name as the game file stores it, the code entry it was compiled to,
// and the code record made from that entry.

#include "Files/Code/Code_Code.h"
#include "Files/Code/VMBuffer.h"

#include <cstdint>

class ByteReader;

class CScript {
public:
    CScript() = default;
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;
    // Frees the source copy. The code record is released by the script table with the record
    // (Script_Init, Script_Free) and when the record is filled or compiled again.
    virtual ~CScript();

    // Room for one code record and its bytecode buffer: the script table makes every script's
    // record in one block of these.
    struct CodeRoom {
        alignas(CCode) unsigned char code[sizeof(CCode)];
        alignas(VMBuffer) unsigned char bytecode[sizeof(VMBuffer)];
    };

    // Fills the record from the script entry at a file offset of the file: {u32 name,
    // u32 code index} (without a code chunk the second word is the offset of the source text, which
    // is copied). A code record made before is released. False with a load error when the entry or
    // one of its texts does not lie in the file.
    bool LoadFromChunk(const ByteReader& file, uint32_t entryOffset);
    // Makes the code record of the code index, in room when it is given (the caller owns that
    // memory and frees it once the record is released), else on the heap. False, with the reason
    // in error, when the game file has no code entries or the index lies outside the code table.
    bool Compile(const char** error, CodeRoom* room = nullptr);
    // Destroys the code record (freeing it unless it lies in a room) and leaves none.
    void ReleaseCode();
    CCode* GetCode() const { return m_pCode; }

    CCode* m_pCode = nullptr;      // null until compiled
    char* m_pSource = nullptr;     // owned copy, only for a game file without a code chunk
    int32_t m_index = 0;           // code index; bit 31 marks a constructor and is passed on to the code record
    const char* m_pName = nullptr; // in the game file
    bool m_codeInRoom = false;     // m_pCode lies in a room given to Compile
};
