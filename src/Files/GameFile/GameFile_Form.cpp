/*
 * Splits a container into chunks and keeps the state of the load under way. Form_BeginLoad sets
 * the file and clears earlier errors, and Form_SetCurrentChunk gives later messages their chunk
 * name. Each reported problem is printed, but only the first is kept as the reason for the player.
 * Form_ReadChunkTable uses none of this state: it works on the reader it is given and writes its
 * fault to the caller's message, so the debug-symbol file can use it too.
 */
#include "Files/GameFile/GameFile_Form.h"

#include "Files/Base/Console.h"

#include <cstdarg>
#include <cstdio>
#include <string>

uint8_t* g_pGameFile = nullptr;
uint32_t g_GameFileSize = 0;

bool Game_IsDataPointer(const void* pointer)
{
    // Without the null test, a null pointer would count as inside while no file is loaded.
    const auto* p = static_cast<const uint8_t*>(pointer);
    return g_pGameFile != nullptr && p >= g_pGameFile && p <= g_pGameFile + g_GameFileSize;
}

namespace {
constexpr size_t kMessageBytes = 1024;

// The file under load.
ByteReader s_file;
bool s_loadFailed = false;
uint32_t s_currentTag = 0;
// The first problem of the load, told to the player when the load fails.
std::string s_loadFailure;
} // namespace

FormTagText Form_TagText(uint32_t tag)
{
    // All five characters start as zero and four are filled, so the text ends in a NUL.
    FormTagText name{};
    std::memcpy(name.text, &tag, 4);
    return name;
}

bool Form_ReadChunkTable(ByteReader file, std::vector<FormChunkEntry>& chunks, char* message, size_t messageBytes)
{
    constexpr uint32_t kHeaderBytes = 8; // a tag or magic and a u32 length
    file.Skip(4);
    uint32_t lengthWord = file.U32();
    if (!file.Ok()) {
        std::snprintf(message, messageBytes, "a file of %zu bytes is too short for a container", file.Size());
        return false;
    }
    // Both header words were read, so the size is at least 8 and the subtraction cannot wrap; a
    // 20-byte file needs the length word 12.
    if (lengthWord != file.Size() - kHeaderBytes) {
        std::snprintf(message, messageBytes, "the length word %u does not match the file size %zu", lengthWord,
                      file.Size());
        return false;
    }
    if (file.Remaining() == 0) {
        std::snprintf(message, messageBytes, "the file holds no chunks");
        return false;
    }
    while (file.Remaining() > 0) {
        size_t at = file.Position();
        uint32_t tag = file.U32();
        uint32_t length = file.U32();
        if (!file.Ok()) {
            std::snprintf(message, messageBytes, "the chunk header at offset %zu runs past the end of the file", at);
            return false;
        }
        // Compared with what is left rather than added to the position, so a huge length cannot
        // overflow the test.
        if (length > file.Remaining()) {
            std::snprintf(message, messageBytes, "chunk %s at offset %zu has a length of %u bytes but only %zu follow",
                          Form_TagText(tag).text, at, length, file.Remaining());
            return false;
        }
        // The position is past the chunk header by now, so the entry points at the body.
        chunks.push_back({tag, static_cast<uint32_t>(file.Position()), length});
        file.Skip(length);
    }
    return true;
}

bool Form_ReadIndexList(ByteReader& r, FormIndexList& list)
{
    uint32_t count = r.Count(4);
    // Widened before multiplying: in 32 bits a count of 0x40000000 would give 0 bytes.
    const uint8_t* words = r.Bytes(size_t{count} * 4);
    if (!r.Ok())
        return false;
    list = {words, count};
    return true;
}

void Form_BeginLoad(uint8_t* data, uint32_t size)
{
    s_file = ByteReader(data, size);
    s_loadFailed = false;
    s_currentTag = 0;
    s_loadFailure.clear();
}

void Form_SetCurrentChunk(uint32_t tag)
{
    s_currentTag = tag;
}

void Form_LoadError(const char* format, ...)
{
    char text[kMessageBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::string reason = text;
    if (s_currentTag != 0) {
        DebugConsole.Output("Error on load\nChunk %s: %s\n", Form_TagText(s_currentTag).text, text);
        reason = std::string("chunk ") + Form_TagText(s_currentTag).text + ": " + text;
    } else {
        DebugConsole.Output("Error on load\n%s\n", text);
    }
    if (s_loadFailure.empty())
        s_loadFailure = reason;
    s_loadFailed = true;
}

void Form_UnknownChunk(uint32_t tag)
{
    const FormTagText name = Form_TagText(tag);
    DebugConsole.Output("unknown Chunk %s:%d\n", name.text, static_cast<int32_t>(tag));
    // s_loadFailed stays as it is, so Form_LoadFailed does not tell of an unknown chunk.
    if (s_loadFailure.empty())
        s_loadFailure = std::string("unknown chunk ") + name.text;
}

bool Form_LoadFailed()
{
    return s_loadFailed;
}

const char* Form_LoadFailure()
{
    // The pointer may lead into s_loadFailure, so it holds only until that string changes, as in
    // Form_BeginLoad.
    return s_loadFailure.empty() ? "the game data file is damaged" : s_loadFailure.c_str();
}

ByteReader Form_File()
{
    return s_file;
}

bool Form_ReadString(const ByteReader& file, uint32_t offset, const char** text, const char* field)
{
    *text = nullptr;
    // Offset 0 is a success with a null text, which the caller has to allow for.
    if (offset == 0)
        return true;
    *text = file.StoredCStringAt(offset);
    if (*text == nullptr) {
        Form_LoadError("the %s at offset %u does not lie in the file", field, offset);
        return false;
    }
    return true;
}
