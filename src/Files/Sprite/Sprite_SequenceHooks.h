#pragma once
// What sprites need of sequences, which live above them: reading a sprite's own sequence. Start-up
// installs the entry (Runner_InstallServices); without it a sprite with a sequence of its own
// fails to load.

#include <cstdint>

class ByteReader;
class KKObjectBase;

struct SpriteSequenceHooks {
    // Reads the sequence record at recordOffset of the game file, kept alive as a collector root of
    // its own, and gives its origin; null, with the fault reported, when it does not load.
    KKObjectBase* (*load)(const ByteReader& file, uint32_t recordOffset, float& xOrigin, float& yOrigin) = nullptr;
};
extern SpriteSequenceHooks g_SpriteSequenceHooks;
