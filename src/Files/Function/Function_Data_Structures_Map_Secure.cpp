// ds_map_secure_save and ds_map_secure_load: a map as JSON text, Base64-encoded, behind an
// 80-character key derived from the machine's identifier, so that the data reads back only on the
// machine that wrote it. The contents are not enciphered.
#include "Files/Buffer/Buffer_Functions.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Data_Structures_Family.h"
#include "Files/Function/Function_Data_Structures_Map_Secure.h"
#include "Files/IO/IO_Json.h"
#include "Files/Support/LoadSave.h"
#include "Files/Support/Support_Base64.h"
#include "Files/Support/Support_Digest.h"
#include "Files/Support/Support_OS.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
// The derivation's fixed choices: the index of the character that picks the insertion point, and
// the masks for even and odd insertion points. Data saved by a build reads back only in builds
// with the same three.
constexpr size_t kPickIndex = 7;
constexpr int kEvenMask = 0x5A;
constexpr int kOddMask = 0xC3;

std::string Sha1Words(const std::string& bytes)
{
    SHA1Context context;
    SHA1Reset(&context);
    // The terminating zero byte is part of the digest.
    SHA1Input(&context, reinterpret_cast<const uint8_t*>(bytes.c_str()), static_cast<uint32_t>(bytes.size() + 1));
    SHA1Result(&context);
    std::string words;
    for (uint32_t word : context.intermediateHash) {
        char text[9];
        std::snprintf(text, sizeof text, "%08x", word);
        words += text;
    }
    return words;
}

// The secure map data of the map: the key, then the Base64 of its JSON text and a zero byte.
std::string MakeSecureData(int32_t mapId)
{
    char* json = nullptr;
    DsMap_WriteJsonString(mapId, &json);
    const std::string text = json != nullptr ? json : "{ }";
    MemoryManager::Free(json);
    const auto length = static_cast<int32_t>(text.size() + 1);
    std::vector<char> base64(size_t(length + 2) / 3 * 4 + 1, '\0');
    Base64_Encode(text.c_str(), length, base64.data());
    char* key = BuildDsMachineKey();
    std::string data = key;
    MemoryManager::Free(key);
    data += base64.data();
    return data;
}

// The id of a new map built from secure map data of the given bytes, or -1.
int32_t LoadSecureData(const char* bytes, size_t size)
{
    if (size < kDsMachineKeyLength)
        return -1;
    const std::string key(bytes, kDsMachineKeyLength);
    if (!DsMachineKeyMatches(key.c_str()))
        return -1;
    // The Base64 text ends at the first byte outside the alphabet (a zero byte included).
    const std::string text(bytes + kDsMachineKeyLength, size - kDsMachineKeyLength);
    std::vector<char> decoded(3 * (text.size() + 1) / 4 + 4, '\0');
    Base64_Decode(text.c_str(), static_cast<int32_t>(decoded.size()), decoded.data(), true);
    return DsMap_ReadJsonString(decoded.data(), -1);
}

void F_DsMapSecureSave(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t mapId = KKGetInt32(args, 0);
    const char* name = KKGetString(args, 1);
    const std::string data = MakeSecureData(mapId);
    // A file that cannot be written is not reported.
    LoadSave_WriteSaveFile(name, data.data(), static_cast<uint32_t>(data.size()));
    RValue_SetNumber(result, 0.0);
}

void F_DsMapSecureSaveBuffer(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t mapId = KKGetInt32(args, 0);
    const int32_t bufferId = KKGetInt32(args, 1);
    const std::string data = MakeSecureData(mapId);
    RValue text{};
    KKSetString(&text, data.c_str());
    RValue_SetNumber(result, -1.0);
    const int32_t code = Buffer_WriteValue(bufferId, BUFFER_TEXT, &text);
    RValue_Free(&text);
    RValue_SetNumber(result, code);
}

void F_DsMapSecureLoad(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* name = KKGetString(args, 0);
    RValue_SetNumber(result, -1.0);
    int32_t size = 0;
    char* bytes = LoadSave_ReadSaveFile(name, &size);
    if (bytes == nullptr)
        return;
    RValue_SetNumber(result, LoadSecureData(bytes, size_t(size)));
    MemoryManager::Free(bytes);
}

void F_DsMapSecureLoadBuffer(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t bufferId = KKGetInt32(args, 0);
    RValue_SetNumber(result, -1.0);
    IBuffer* buffer = GetIBuffer(bufferId);
    if (buffer == nullptr || buffer->m_Size <= 0)
        return;
    // From the cursor: the key, then at most the buffer's size less the key.
    std::vector<char> bytes(std::max<size_t>(size_t(buffer->m_Size), kDsMachineKeyLength), '\0');
    const int32_t keyRead = buffer->ReadBlock(bytes.data(), 1, int32_t(kDsMachineKeyLength));
    if (keyRead < int32_t(kDsMachineKeyLength))
        return;
    int32_t rest = 0;
    if (buffer->m_Size > int32_t(kDsMachineKeyLength))
        rest = buffer->ReadBlock(bytes.data() + kDsMachineKeyLength, 1, buffer->m_Size - int32_t(kDsMachineKeyLength));
    RValue_SetNumber(result, LoadSecureData(bytes.data(), kDsMachineKeyLength + size_t(rest)));
}
} // namespace

char* BuildDsMachineKey()
{
    char* machineId = OS_GetMachineId();
    char* key = BuildDsKeyFromMachineId(machineId);
    MemoryManager::Free(machineId);
    return key;
}

char* BuildDsKeyFromMachineId(const char* machineId)
{
    std::string id = machineId != nullptr ? machineId : "";
    // Every identifier gives a key: an empty one is treated as an unreadable one, and bytes above
    // 127 (negative as signed bytes) still pick a position inside the text.
    if (id.empty())
        id = "NOT SUPPORTED";
    const auto n = static_cast<int>(id.size());
    const int pick = static_cast<signed char>(id[kPickIndex % id.size()]);
    const int position = (pick % n + n) % n;
    const int mixed = static_cast<signed char>(id[size_t(position)]) ^ (position % 2 == 0 ? kEvenMask : kOddMask);
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03d", mixed);
    const std::string inserted = id.substr(0, size_t(position)) + digits + id.substr(size_t(position));
    const std::string first = Sha1Words(inserted);
    const std::string second = Sha1Words(digits);
    std::string key;
    for (size_t word = 0; word < 5; ++word)
        key += first.substr(word * 8, 8) + second.substr(word * 8, 8);
    auto* text = static_cast<char*>(KK_ALLOC(kDsMachineKeyLength + 1, true));
    std::memcpy(text, key.data(), kDsMachineKeyLength);
    return text;
}

bool DsMachineKeyMatches(const char* text)
{
    char* key = BuildDsMachineKey();
    const bool matches = std::strncmp(text, key, kDsMachineKeyLength) == 0;
    MemoryManager::Free(key);
    return matches;
}

void InitDSMapSecureFunctions()
{
    Function_Add("ds_map_secure_save", F_DsMapSecureSave, 2);
    Function_Add("ds_map_secure_load", F_DsMapSecureLoad, 1);
    Function_Add("ds_map_secure_load_buffer", F_DsMapSecureLoadBuffer, 1);
    Function_Add("ds_map_secure_save_buffer", F_DsMapSecureSaveBuffer, 2);
}
