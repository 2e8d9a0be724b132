#pragma once
// A ds_list's storage: a growable array of script values. A plain record; the list id table keeps
// them by id. Marks for nested structures, sorting and the text form come with the rest of the
// data structures.

#include <cstdint>

struct RValue;

class CDS_List {
public:
    CDS_List() = default;
    // Releases every entry and the storage.
    virtual ~CDS_List();
    CDS_List(const CDS_List&) = delete;
    CDS_List& operator=(const CDS_List&) = delete;

    // Appends a copy of the value; a full list first grows by max(capacity / 8, 16) slots. False
    // (and nothing added) when the storage cannot grow.
    bool Add(const RValue& value);
    // The entry at the index, or null outside 0 .. count - 1.
    RValue* Get(int32_t index) const;
    int32_t Size() const { return count; }

    int32_t count = 0;
    int32_t capacity = 0;
    RValue* data = nullptr; // capacity slots; the slots past count are not entries
};
