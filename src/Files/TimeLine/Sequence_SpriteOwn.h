#pragma once
// A sprite's own sequence: read with the sprite's record and kept alive as a collector root of its
// own, outside the sequence table; the sprite holds it until it is cleared.

#include <cstdint>

class ByteReader;
class CSequence;
class CSprite;
class KKObjectBase;

// Reads the sequence record at recordOffset of the game file and gives its origin; null, with the
// fault reported, when it does not load.
KKObjectBase* Sequence_LoadSpriteSequence(const ByteReader& file, uint32_t recordOffset, float& xOrigin,
                                          float& yOrigin);
// The sprite's own sequence, or null.
CSequence* Sprite_OwnSequence(const CSprite& sprite);
