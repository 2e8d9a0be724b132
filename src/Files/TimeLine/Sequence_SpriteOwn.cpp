/*
 * Builds a CSequence straight from a record in the game file, outside the id table, and returns it
 * as a collector root.
 */
#include "Files/TimeLine/Sequence_SpriteOwn.h"

#include "Files/Code/GC_ObjectContainer.h"
#include "Files/GameFile/GameFile_Form.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/TimeLine/Sequence_ChunkCursor.h"
#include "Files/TimeLine/Sequence_Class.h"
#include "Platform/ByteReader.h"

KKObjectBase* Sequence_LoadSpriteSequence(const ByteReader& file, uint32_t recordOffset, float& xOrigin, float& yOrigin)
{
    auto* image = const_cast<uint8_t*>(file.Data());
    const auto size = static_cast<uint32_t>(file.Size());
    SequenceChunkCursor cursor({image, size, image, size});
    cursor.SetEntry("sprite sequence", -1);
    auto* sequence = new CSequence();
    // Table lookups accept ids from 0 up, so -1 can match no slot.
    sequence->index = -1;
    // Rooted before the read, so a collection during loading finds the half-built sequence held.
    AddGlobalObjectReference(sequence);
    if (!cursor.SeekRecord(recordOffset) || !sequence->LoadFromChunk(cursor)) {
        // The collector frees it once it is no longer a root.
        RemoveGlobalObjectReference(sequence);
        return nullptr;
    }
    xOrigin = sequence->xorigin;
    yOrigin = sequence->yorigin;
    return sequence;
}

CSequence* Sprite_OwnSequence(const CSprite& sprite)
{
    // The cast is unchecked and relies on m_sequence holding a CSequence or null.
    return static_cast<CSequence*>(sprite.m_sequence);
}
