#pragma once
// The cursor of the sequence and curve chunk readers. Records follow one another inline, so the
// readers walk the chunk with one cursor whose positions are file offsets; every read is checked
// against the end of the chunk, and the first item that does not fit fails the whole chunk with a
// load error naming the entry and the item.

#include "Platform/ByteReader.h"

#include <cstddef>
#include <cstdint>

struct FormChunk;

class SequenceChunkCursor {
public:
    // A cursor over the chunk's body; its texts may lie anywhere in the chunk's file.
    explicit SequenceChunkCursor(const FormChunk& chunk);

    ByteReader& In() { return m_reader; }
    // The entry (kind and index) that errors name.
    void SetEntry(const char* kind, int32_t index);
    // Moves to a record offset, which must lie in the chunk body; false (reported) otherwise.
    bool SeekRecord(uint32_t offset);
    // Aligns the position to a multiple of 4 bytes of the file image.
    void Align();

    // A count of items of at least minSize bytes each: negative counts and counts that cannot fit
    // in the rest of the chunk are reported and give -1.
    int32_t Count(size_t minSize, const char* what);
    // A string field named by `what` ("sequence name"): a private copy of the text (null for
    // offset 0) into copy. False, reported, when the text does not lie in the file.
    bool String(char** copy, const char* what);
    // A string field read in place (null for offset 0).
    bool StringInPlace(const char** text, const char* what);
    // Skips a word the readers do not use; false, reported, past the chunk.
    bool SkipWord(const char* what);
    // Reports a truncated item when the reader ran past the chunk; false then.
    bool Check(const char* what);
    // Reports bad data of the current entry; always false.
    bool Error(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool Failed() const { return m_failed; }

    // Writes a word back into the image at a file offset the cursor has read.
    void WriteBack(size_t at, float value);

    // The nesting depth of the track being read.
    int32_t depth = 0;

private:
    uint8_t* m_image;
    ByteReader m_file;
    ByteReader m_reader;
    size_t m_bodyStart;
    const char* m_entryKind = "chunk";
    int32_t m_entryIndex = -1;
    bool m_failed = false;
};
