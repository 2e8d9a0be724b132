#pragma once
// The context keeps its live buffers and sources in doubly linked lists with a head and a tail; one
// append, one unlink and one removal by name serve both kinds of record.

#include "Files/Sound/KKOpenAL/AL_Constants.h"

template <class Record>
void AL_ListAppend(Record*& head, Record*& tail, Record* record)
{
    record->next = nullptr;
    record->prev = tail;
    if (tail != nullptr)
        tail->next = record;
    else
        head = record;
    tail = record;
}

template <class Record>
void AL_ListUnlink(Record*& head, Record*& tail, Record* record)
{
    if (record->prev != nullptr)
        record->prev->next = record->next;
    else
        head = record->next;
    if (record->next != nullptr)
        record->next->prev = record->prev;
    else
        tail = record->prev;
    record->next = nullptr;
    record->prev = nullptr;
}

// Walks the list from its head; a record whose name is among the n names is unlinked and handed to
// release, and the walk starts again at the head.
template <class Record, class Release>
void AL_ListRemoveNamed(Record*& head, Record*& tail, ALsizei n, const ALuint* names, Release release)
{
    const auto listed = [n, names](ALuint name) {
        for (ALsizei i = 0; i < n; ++i)
            if (names[i] == name)
                return true;
        return false;
    };
    Record* record = head;
    while (record != nullptr) {
        if (!listed(record->name)) {
            record = record->next;
            continue;
        }
        AL_ListUnlink(head, tail, record);
        release(record);
        record = head;
    }
}
