/*
 * Prints an instance as labelled lines: built-in fields first, alarms next, and the variables of
 * the property map last. Most float fields come from two tables that pair a label with a member
 * pointer, so table order is output order and a new row needs no further code.
 */
#include "Files/Object/Object_InstanceDump.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Sprite/Asset/Sprite_Table.h"
#include "Files/Variable/Variable_Dump.h"

#include <cstdio>

namespace {

// Every label is padded to 23 characters, so that the "=" signs stand in one column.
void DumpInt(tagIConsole* console, const char* label, int32_t value)
{
    console->Output("%-23s= %d\n", label, value);
}

void DumpFloat(tagIConsole* console, const char* label, float value)
{
    console->Output("%-23s= %f\n", label, static_cast<double>(value));
}

// The member pointer is applied to an instance only when the line is printed, which lets the
// tables be compile-time constants.
struct FloatField {
    const char* label;
    float CInstance::*field;
};

constexpr FloatField kImageFields[] = {
    {"i_imageindex", &CInstance::m_imageIndex},   {"i_imagespeed", &CInstance::m_imageSpeed},
    {"i_imagescalex", &CInstance::m_imageXScale}, {"i_imagescaley", &CInstance::m_imageYScale},
    {"i_imageangle", &CInstance::m_imageAngle},   {"i_imagealpha", &CInstance::m_imageAlpha},
};

constexpr FloatField kMotionFields[] = {
    {"i_depth", &CInstance::m_depth},
    {"i_x", &CInstance::m_x},
    {"i_y", &CInstance::m_y},
    {"i_xstart", &CInstance::m_xStart},
    {"i_ystart", &CInstance::m_yStart},
    {"i_xprevious", &CInstance::m_xPrevious},
    {"i_yprevious", &CInstance::m_yPrevious},
    {"i_direction", &CInstance::m_direction},
    {"i_speed", &CInstance::m_speed},
    {"i_friction", &CInstance::m_friction},
    {"i_gravitydir", &CInstance::m_gravityDirection},
    {"i_gravity", &CInstance::m_gravity},
    {"i_hspeed", &CInstance::m_hspeed},
    {"i_vspeed", &CInstance::m_vspeed},
    {"i_bbox.left", &CInstance::m_bboxLeft},
    {"i_bbox.right", &CInstance::m_bboxRight},
    {"i_bbox.top", &CInstance::m_bboxTop},
    {"i_bbox.bottom", &CInstance::m_bboxBottom},
};

// N is deduced from the table, so the loop follows when rows are added or removed.
template <size_t N> void DumpFloats(const CInstance* instance, tagIConsole* console, const FloatField (&fields)[N])
{
    for (const FloatField& f : fields)
        DumpFloat(console, f.label, instance->*f.field);
}

} // namespace

void CInstance_Dump(CInstance* instance, tagIConsole* console)
{
    DumpInt(console, "i_id", instance->m_id);
    console->Output("%-23s= %d(%s)\n", "i_spriteindex", instance->m_spriteIndex,
                    Sprite_GetName(instance->m_spriteIndex));
    DumpFloats(instance, console, kImageFields);
    // Printed as a signed decimal number: the default blend 0xFFFFFF appears as 16777215.
    DumpInt(console, "i_imageblend", static_cast<int32_t>(instance->m_imageBlend));
    DumpInt(console, "i_maskindex", instance->m_maskIndex);
    DumpFloats(instance, console, kMotionFields);
    DumpInt(console, "i_objindex", instance->m_objectIndex);
    for (int32_t i = 0; i < INSTANCE_ALARM_COUNT; ++i) {
        // The longest label, "i_timer[11]", takes 11 characters and the terminator, so 16 bytes
        // are enough.
        char label[16];
        snprintf(label, sizeof label, "i_timer[%d]", i);
        DumpInt(console, label, instance->GetAlarm(i));
    }
    if (instance->m_pProperties == nullptr)
        return;
    const PropertyMap::Element* elements = instance->m_pProperties->Elements();
    for (int32_t i = 0; i < instance->m_pProperties->Capacity(); ++i) {
        // The order of the tests matters: a free element is passed over first, and the value
        // pointer is checked before its kind is read. Unset variables get no line.
        if (elements[i].hash == 0 || elements[i].value == nullptr || RValue_Kind(*elements[i].value) == KIND_UNSET)
            continue;
        const char* name = Variable_GetName(0, elements[i].key);
        // Variable names are not padded to the column of the built-in fields, and a slot without a
        // name prints an empty one.
        console->Output("%s = ", name != nullptr ? name : "");
        Variable_DumpValue(console, elements[i].value);
        console->Output("\n");
    }
}
