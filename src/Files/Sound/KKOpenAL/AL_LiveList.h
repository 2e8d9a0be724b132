#pragma once
// The context keeps its live buffers and sources in doubly linked lists with a head and a tail; one
// append and one unlink serve both kinds of record.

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
