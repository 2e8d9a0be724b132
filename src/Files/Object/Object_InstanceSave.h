#pragma once
// The saved record of one instance: its built-in state, alarms, path and timeline state, layer
// and variables. Reading parses the whole record into an InstanceSaveRecord first, so a damaged
// record changes no instance.

#include "Files/Object/Object_Instance.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class IBuffer;
class SaveReader;

struct SavedVariable {
    int32_t slot;
    RValue value;
};

struct InstanceSaveRecord {
    InstanceSaveRecord() = default;
    ~InstanceSaveRecord();
    InstanceSaveRecord(InstanceSaveRecord&& other) noexcept;
    InstanceSaveRecord& operator=(InstanceSaveRecord&&) = delete;
    InstanceSaveRecord(const InstanceSaveRecord&) = delete;

    int32_t id = 0;
    uint32_t flags = 0;
    int32_t objectIndex = 0;
    int32_t spriteIndex = -1;
    float image[6] = {};
    uint32_t imageBlend = 0;
    int32_t maskIndex = -1;
    float depth = 0.0f;
    float motion[13] = {};
    float bbox[4] = {};
    bool persistent = false;
    int32_t alarms[INSTANCE_ALARM_COUNT] = {};
    bool hasPathAndTimeline = false;
    CPathAndTimeline path;
    int32_t layer = -1;
    std::vector<SavedVariable> variables; // values owned by the record
};

// Parses one record; false (with the reader's error) when it is damaged.
bool InstanceSave_Parse(SaveReader& reader, InstanceSaveRecord* record);
// Fills the instance from a good record; the record's variable values move into the instance.
void InstanceSave_Apply(CInstance* instance, InstanceSaveRecord* record, bool addToObjectLists);

// The text of the last refused save record; empty after a record read well.
const std::string& SaveRecord_Error();
void SaveRecord_SetError(const std::string& text);
// Runs parse over a reader at the buffer's position. When it fails the position goes back and the
// reader's error becomes the last refused record's; otherwise that error is cleared.
bool SaveRecord_Read(IBuffer* buffer, const std::function<bool(SaveReader&)>& parse);
