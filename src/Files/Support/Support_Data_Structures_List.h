#pragma once
// A ds_list's storage: a growable array of script values with index access, search, sort and
// shuffle. Entries may carry a mark naming them as the id of a nested map or list
// (Support_Data_Structures_Marks.h); clearing or destroying the list destroys what they name.
// Slots past count are not entries and never hold a reference: storage never used reads as the
// number 0, slots emptied by Clear as undefined, the slot vacated by Delete as the number 0. The
// growth of an append leaves its new slots unwritten until something reads them as entries.

#include "Files/Code/Code_Value.h"
#include "Files/Support/Support_Data_Structures_Text.h"

#include <cstdint>

class DS_GCProxy;

class CDS_List {
public:
    CDS_List() = default;
    // Clears the list (destroying the structures its marked entries name) and frees the storage.
    virtual ~CDS_List();
    CDS_List(const CDS_List&) = delete;
    CDS_List& operator=(const CDS_List&) = delete;

    // Appends a copy; a full list first grows by max(capacity / 8, 16) slots. A number into a list
    // with room, the usual append, needs no proxy, and its slot holds nothing to release.
    void Add(const RValue& value)
    {
        if (count < capacity && RValue_Kind(value) == KIND_NUMBER)
            data[count++] = value;
        else
            Append(value);
    }
    // Appends the number when the list has room, the usual append; false, storing nothing, when it
    // is full.
    bool AddNumberInRoom(double number)
    {
        if (count >= capacity)
            return false;
        RValue& slot = data[count++];
        slot.val = number;
        slot.flags = 0;
        slot.kind = KIND_NUMBER;
        return true;
    }
    // For 0 <= index <= count: shifts the entries from index up by one and stores a copy there.
    void Insert(int32_t index, const RValue& value);
    // Stores a copy at index, first growing the list to index + 1 entries. previous, when given,
    // receives a copy of what the slot held. A negative index raises "DS_LIST index is negative
    // (%d)\n" and stores nothing; false then.
    bool Set(int32_t index, const RValue& value, RValue* previous = nullptr);
    // For 0 <= index < count: the entry becomes a copy of the value (its mark goes).
    void Replace(int32_t index, const RValue& value);
    // For 0 <= index < count: releases the entry (a structure it names stays alive) and moves the
    // later entries down by one.
    void Delete(int32_t index);
    // The entry, or null outside 0 .. count - 1.
    RValue* Get(int32_t index) const { return index >= 0 && index < count ? &data[index] : nullptr; }
    // The first index whose entry compares equal with the ds precision, else -1.
    int32_t FindIndex(const RValue& value) const;
    int32_t Size() const { return count; }
    bool Empty() const { return count == 0; }
    // Under "DsMutex": destroys what marked entries name, releases every entry (leaving it
    // undefined) and detaches the proxy; the storage stays. A list being destroyed is never read
    // again: there the entries that release nothing keep their bytes.
    void Clear(bool destroying = false);
    // Becomes a copy of the source, marks included; the list's own marked entries are released
    // without destroying anything. A null source clears.
    void Assign(const CDS_List* source);
    // Sorts by the ds value ordering, ascending or descending. The entries are sorted as a copy
    // with a stable merge sort, so an ordering that is not strict (mixed kinds that each compare
    // as greater) still gives a permutation of the entries, never a read outside them.
    void Sort(bool ascending);
    // count x 8 swaps of two slots drawn from the engine's random generator.
    void Shuffle();
    // The text form (a new text the caller frees), and the reader that replaces the contents with
    // what a text holds; on a bad version or malformed text nothing changes.
    void WriteToString(char** text) const;
    DsReadResult ReadFromString(const char* text, bool legacy);
    // Ors a mark into the entry's kind word; the entry, or null outside 0 .. count - 1.
    RValue* MarkEntry(int32_t index, uint32_t mark);
    // True while Clear runs, so that a marked entry leading back here destroys nothing.
    bool Clearing() const { return m_clearing; }

    int32_t count = 0;
    int32_t capacity = 0;
    RValue* data = nullptr;      // capacity slots
    DS_GCProxy* proxy = nullptr; // made by the first store of an array, struct or accessor

private:
    // Add for any value and any room.
    void Append(const RValue& value);
    // Resizes the storage to length slots, every one a record (storage never used the number 0);
    // false, after a run-time error, when the length does not fit the list.
    bool Resize(int64_t length);
    // Grows a full list to length slots, the new ones left unwritten; false as for Resize.
    bool Grow(int64_t length);
    // The slots that hold records: every one below count, and those below m_written.
    int32_t Written() const { return count > m_written ? count : m_written; }
    // Makes every slot a record: the unwritten ones become the number 0.
    void WriteUnwritten();
    // Keeps the records of the slots below count before count drops.
    void KeepWritten() { m_written = Written(); }
    // Releases the entries without destroying what marked ones name.
    void ReleaseEntries();

    bool m_clearing = false;
    int32_t m_written = 0;
};
