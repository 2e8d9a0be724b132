#pragma once
// The fixed fields of the rollback records, described once in stored order. The writer, the reader
// and the differ each walk these descriptions, so a field added here is written, read and compared
// alike. The built-in part of an instance's record is walked by a visitor that answers:
//   Flags(name)                    the instance flags
//   ObjectIndex(name)              the instance's object
//   Field(name, member)            a field of the instance or of its path record, stored as its type
//   FieldAs<Stored>(name, member)  a field stored as another type
//   Persistent(name)               the persistent flag, as a word
//   Alarms(name)                   the alarm words
//   Path(walk)                     a presence word, then, when present, the path record's fields (walk)

#include "Files/Object/Object_Instance.h"
#include "Files/TimeLine/AnimCurve_Class.h"

#include <cstdint>

template <typename Visitor> void Rollback_VisitInstanceRecord(Visitor& v)
{
    v.Flags("m_Instflags");
    v.ObjectIndex("i_objectindex");
    v.Field("i_spriteindex", &CInstance::m_spriteIndex);
    v.Field("i_sequencePos", &CInstance::m_sequencePosition);
    v.Field("i_lastSequencePos", &CInstance::m_sequencePositionPrevious);
    v.Field("i_sequenceDir", &CInstance::m_sequenceSpeedScale);
    v.Field("i_imageindex", &CInstance::m_imageIndex);
    v.Field("i_imagespeed", &CInstance::m_imageSpeed);
    v.Field("i_imagescalex", &CInstance::m_imageXScale);
    v.Field("i_imagescaley", &CInstance::m_imageYScale);
    v.Field("i_imageangle", &CInstance::m_imageAngle);
    v.Field("i_imagealpha", &CInstance::m_imageAlpha);
    v.Field("i_imageblend", &CInstance::m_imageBlend);
    v.Field("i_maskindex", &CInstance::m_maskIndex);
    v.Field("i_depth", &CInstance::m_depth);
    v.Field("i_currentdepth", &CInstance::m_sortDepth);
    v.Field("i_x", &CInstance::m_x);
    v.Field("i_y", &CInstance::m_y);
    v.Field("i_xstart", &CInstance::m_xStart);
    v.Field("i_ystart", &CInstance::m_yStart);
    v.Field("i_xprevious", &CInstance::m_xPrevious);
    v.Field("i_yprevious", &CInstance::m_yPrevious);
    v.Field("i_direction", &CInstance::m_direction);
    v.Field("i_speed", &CInstance::m_speed);
    v.Field("i_friction", &CInstance::m_friction);
    v.Field("i_gravitydir", &CInstance::m_gravityDirection);
    v.Field("i_gravity", &CInstance::m_gravity);
    v.Field("i_hspeed", &CInstance::m_hspeed);
    v.Field("i_vspeed", &CInstance::m_vspeed);
    v.Field("i_bbox.left", &CInstance::m_bboxLeft);
    v.Field("i_bbox.right", &CInstance::m_bboxRight);
    v.Field("i_bbox.top", &CInstance::m_bboxTop);
    v.Field("i_bbox.bottom", &CInstance::m_bboxBottom);
    v.Persistent("persistent");
    v.Alarms("timer[]");
    v.Path([&v] {
        v.Field("pPath->i_pathindex", &CPathAndTimeline::pathIndex);
        v.Field("pPath->i_pathposition", &CPathAndTimeline::pathPosition);
        v.Field("pPath->i_pathpositionprevious", &CPathAndTimeline::pathPositionPrevious);
        v.Field("pPath->i_pathspeed", &CPathAndTimeline::pathSpeed);
        v.Field("pPath->i_pathscale", &CPathAndTimeline::pathScale);
        v.Field("pPath->i_pathorientation", &CPathAndTimeline::pathOrientation);
        v.Field("pPath->i_pathend", &CPathAndTimeline::pathEndAction);
        v.Field("pPath->i_pathxstart", &CPathAndTimeline::pathStartX);
        v.Field("pPath->i_pathystart", &CPathAndTimeline::pathStartY);
        v.Field("pPath->i_timelineindex", &CPathAndTimeline::timelineIndex);
        v.Field("pPath->i_timelineprevposition", &CPathAndTimeline::timelinePrevious);
        v.Field("pPath->i_timelineposition", &CPathAndTimeline::timelinePosition);
        v.Field("pPath->i_timelinespeed", &CPathAndTimeline::timelineSpeed);
    });
    v.Field("m_nLayerID", &CInstance::m_layer);
    v.template FieldAs<int16_t>("m_nMouseOver", &CInstance::m_mouseOverState);
    v.Field("i_lastImageNumber", &CInstance::m_rememberedFrameCount);
}

// The fields of an animation-curve point, in stored order.
inline constexpr float CCurvePoint::*kCurvePointFields[] = {&CCurvePoint::posx,       &CCurvePoint::value,
                                                            &CCurvePoint::inHandleX,  &CCurvePoint::inHandleY,
                                                            &CCurvePoint::outHandleX, &CCurvePoint::outHandleY};
