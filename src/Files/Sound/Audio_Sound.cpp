/*
 * Owns the table of sounds loaded from the game file and gets their data ready to play. Audio_Load
 * builds the records, Audio_WAVs points each one at its bytes in the file, and Audio_PrepareSounds
 * turns those into AL buffers or leaves them compressed for streaming. These steps must run in
 * that order. The records point into the file's memory, so it has to stay loaded as long as they
 * are used. Lookups by id also reach the sounds created at run time.
 */
#include "Files/Sound/Audio_Sound.h"

#include "Files/Base/Console.h"
#include "Files/Base/StartFlags.h"
#include "Files/GameFile/GameFile_Form.h"
#include "Files/Sound/Audio_Buffer.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/KKOpenAL/AL_Api.h"
#include "Files/Sound/SoundHardware.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {
// An entry is 36 bytes. The loader uses word 0 for the name, 1 for the flags, 3 for the file name,
// 5 for the gain, 7 for the group and 8 for the data index.
constexpr uint32_t kSondEntryWords = 9;

// Indexed by sound id, in step with g_soundNames. An id the file leaves empty keeps a null entry,
// so the ids after it do not shift.
std::vector<std::unique_ptr<cAudio_Sound>> g_sounds;
std::vector<std::string> g_soundNames;
bool g_groupTableEmpty = true;

// Flags 1 to 100 mean streamed from a file, 102 compressed in memory and decoded while playing,
// 103 decoded when loaded. Other values, such as 0 or 101, leave the fields as they are.
void SetStorage(cAudio_Sound* sound, int32_t flags)
{
    if (flags >= 1 && flags <= 100) {
        sound->streamed = 1;
        sound->compressed = 1;
    } else if (flags == 102) {
        sound->compressed = 1;
    } else if (flags == 103) {
        sound->decompressOnLoad = 1;
    }
}
} // namespace

cAudio_Sound::~cAudio_Sound()
{
    MemoryManager::Free(fileName);
    MemoryManager::Free(resolvedPath);
    // Both 0 and -1 stand for no buffer, and AL is asked whether the name is still a buffer before
    // it is deleted. The data pointers are not freed, since they point into the loaded file.
    if (alBuffer > 0 && alIsBuffer(static_cast<ALuint>(alBuffer))) {
        const ALuint name = static_cast<ALuint>(alBuffer);
        alDeleteBuffers(1, &name);
    }
    alBuffer = -1;
}

// Replaces the whole table. A bad entry clears what was loaded so far, so the result is either
// complete or empty.
bool Audio_Load(const FormChunk& chunk)
{
    ErrorConsole->Output("Audio_Load()\n");
    Audio_FreeSounds();
    ByteReader r = chunk.Body();
    const uint32_t count = r.Count(4);
    if (!r.Ok()) {
        Form_LoadError("the sound count does not fit the chunk of %u bytes", chunk.length);
        return false;
    }
    const ByteReader file = chunk.File();
    g_sounds.resize(count);
    g_soundNames.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = r.U32();
        // A zero offset marks an unused id, which stays null in the table.
        if (offset == 0)
            continue;
        ByteReader entry(file);
        uint32_t words[kSondEntryWords] = {};
        if (!entry.Seek(offset) || !entry.Fits(offset, sizeof(words))) {
            Form_LoadError("sound %u lies outside the file", i);
            Audio_FreeSounds();
            return false;
        }
        for (uint32_t& word : words)
            word = entry.U32();
        const char* name = nullptr;
        const char* fileName = nullptr;
        if (!Form_ReadString(file, words[0], &name, "sound name") ||
            !Form_ReadString(file, words[3], &fileName, "sound file")) {
            Audio_FreeSounds();
            return false;
        }
        auto sound = std::make_unique<cAudio_Sound>();
        sound->fileName = KKStrDup(fileName != nullptr ? fileName : "");
        SetStorage(sound.get(), static_cast<int32_t>(words[1]));
        // The word holds the bits of a float, so it is copied and not converted.
        std::memcpy(&sound->gain, &words[5], sizeof(float));
        sound->group = static_cast<int32_t>(words[7]);
        sound->audoIndex = static_cast<int32_t>(words[8]);
        sound->alBuffer = 0;
        g_sounds[i] = std::move(sound);
        g_soundNames[i] = name != nullptr ? name : "";
    }
    return true;
}

// Checks the complete index before it touches a sound, so a false result leaves the sounds
// unchanged. It then sets the data pointer of the sounds in the given group, and those of other
// groups keep theirs.
bool Audio_WAVsOf(const ByteReader& file, size_t bodyOffset, uint32_t length, int32_t group)
{
    ErrorConsole->Output("Audio_WAVs()\n");
    if (!file.Fits(bodyOffset, length))
        return false;
    ByteReader body(file.Data() + bodyOffset, length);
    const uint32_t count = body.Count(4);
    if (!body.Ok())
        return false;
    std::vector<uint32_t> offsets(count);
    for (uint32_t& offset : offsets) {
        offset = body.U32();
        uint32_t bytes = 0;
        // A data block is a 4-byte length followed by that many bytes, and both parts must lie
        // inside the file.
        if (offset != 0 && (!file.ReadAt(offset, bytes) || !file.Fits(offset + size_t{4}, bytes)))
            return false;
    }
    for (const std::unique_ptr<cAudio_Sound>& sound : g_sounds) {
        if (sound == nullptr)
            continue;
        if (g_groupTableEmpty)
            sound->group = 0;
        if (sound->group != group)
            continue;
        // A negative index becomes a very large unsigned one, fails the range test and leaves the
        // sound without data.
        const uint32_t index = static_cast<uint32_t>(sound->audoIndex);
        sound->data = index < count && offsets[index] != 0 ? file.Data() + offsets[index] : nullptr;
    }
    return true;
}

bool Audio_WAVs(const FormChunk& chunk)
{
    const ByteReader file = chunk.File();
    // A body below the start of the file would make the subtraction negative, and the cast would
    // turn that into a huge offset.
    if (chunk.body < file.Data() ||
        !Audio_WAVsOf(file, static_cast<size_t>(chunk.body - file.Data()), chunk.length, 0)) {
        Form_LoadError("the audio data index does not fit the file");
        return false;
    }
    return true;
}

// Makes one sound playable according to its storage. Sounds without data or belonging to another
// group are skipped, so it can be called for one group at a time.
void Audio_PrepareSound(cAudio_Sound* sound, int32_t group)
{
    if (g_AudioDisabled || sound == nullptr || sound->data == nullptr)
        return;
    if (g_groupTableEmpty)
        sound->group = 0;
    else if (sound->group != group)
        return;
    if (sound->streamed != 0) {
        // Forgets the path found earlier, so that Audio_ResolveStreamPath looks the file up again
        // when it is next needed.
        MemoryManager::Free(sound->resolvedPath);
        sound->resolvedPath = nullptr;
        return;
    }
    uint32_t bytes = 0;
    std::memcpy(&bytes, sound->data, sizeof(bytes));
    if (sound->decompressOnLoad != 0 || sound->compressed != 0) {
        // The first 4 bytes are the length, and the Ogg data after them is used in place without a
        // copy. A sound decoded on load gets its buffer here, or 0 when decoding fails.
        sound->compressedBytes = sound->data + 4;
        sound->compressedLength = bytes;
        if (sound->decompressOnLoad != 0)
            sound->alBuffer = static_cast<int32_t>(DecompressOgg(sound));
        return;
    }
    const uint32_t buffer = SoundHardware_CreateBufferFromWAV(sound->data + 4, bytes);
    if (alGetError() == AL_NO_ERROR && buffer != 0)
        sound->alBuffer = static_cast<int32_t>(buffer);
}

void Audio_PrepareSounds()
{
    // Groups come first because Audio_PrepareSound compares them, and just the sounds of group 0
    // are prepared here.
    AudioGroup_AssignSounds();
    for (const std::unique_ptr<cAudio_Sound>& sound : g_sounds)
        Audio_PrepareSound(sound.get(), 0);
}

cAudio_Sound* Audio_GetSound(int32_t id)
{
    if (id < 0)
        return nullptr;
    if (static_cast<size_t>(id) < g_sounds.size())
        return g_sounds[static_cast<size_t>(id)].get();
    cAudio_Sound* sound = nullptr;
    // Run-time sounds live in ranges of 100000 ids from each base, and the slot is the distance
    // from that base. An id outside the loaded table and these ranges gives null.
    for (int32_t base : {kBufferSoundBase, kPlayQueueBase, kStreamBase}) {
        if (id >= base && id < base + 100000 && Audio_RunTimeSoundSlot(base, id - base, &sound))
            return sound;
    }
    return nullptr;
}

// Tells whether the slot exists, not whether it is filled: an unused id in the loaded table
// returns true with a null sound.
bool Audio_SoundSlot(int32_t base, int32_t slot, cAudio_Sound** sound)
{
    if (base != 0)
        return Audio_RunTimeSoundSlot(base, slot, sound);
    if (slot < 0 || static_cast<size_t>(slot) >= g_sounds.size())
        return false;
    *sound = g_sounds[static_cast<size_t>(slot)].get();
    return true;
}

bool Audio_SoundGroupLoaded(const cAudio_Sound* sound)
{
    return sound->group == 0 || AudioGroup_IsLoaded(sound->group);
}

void Audio_SetGroupTableEmpty(bool empty)
{
    g_groupTableEmpty = empty;
}

int32_t Audio_SoundCount()
{
    return static_cast<int32_t>(g_sounds.size());
}

int32_t Audio_FindSoundByName(const char* name)
{
    // Searches from the end, so when two sounds share a name the one with the higher id is found.
    // Unused ids are passed over.
    for (size_t i = g_soundNames.size(); i-- > 0;)
        if (g_sounds[i] != nullptr && g_soundNames[i] == name)
            return static_cast<int32_t>(i);
    return -1;
}

const char* Audio_GetSoundName(int32_t index)
{
    // The index must be within the table, as it is not checked. The pointer is good until the
    // sounds are freed or loaded again.
    return g_soundNames[static_cast<size_t>(index)].c_str();
}

void Audio_FreeSounds()
{
    // Destroying the records also deletes their AL buffers and makes pointers handed out by
    // Audio_GetSound for loaded sounds invalid.
    g_sounds.clear();
    g_soundNames.clear();
}
