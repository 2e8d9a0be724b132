/*
 * Checks that GetInstanceDepth gives an instance's own m_depth as a whole number, and the depth
 * last set with GR_SetDepth for a struct or a null self.
 */
#include "Files/Graphics/Graphics_InstanceDepth.h"
#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"
#include "Files/Object/Object_Instance.h"

#include <gtest/gtest.h>

TEST(InstanceDepth, AnInstanceGivesItsOwnDepthAnythingElseTheDrawingDepth)
{
    GR_SetDepth(33.9f);
    CInstance instance;
    KKObjectBase* structObject = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    struct Case {
        const char* name;
        const KKObjectBase* self;
        float instanceDepth;
        int32_t depth;
    } cases[] = {
        {"instance, fraction dropped", &instance, -12.7f, -12},
        {"instance past the drawing limit", &instance, 20000.5f, 20000},
        {"struct", structObject, 5.0f, 33},
        {"no self", nullptr, 5.0f, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        instance.m_depth = c.instanceDepth;
        EXPECT_EQ(GetInstanceDepth(c.self), c.depth);
    }
    // The fraction is dropped towards zero, so -7.5 gives -7 where rounding down would give -8.
    GR_SetDepth(-7.5f);
    EXPECT_EQ(GetInstanceDepth(nullptr), -7);
    KKObjectBase::FreeObject(structObject, false);
    // The drawing depth is global, so it is put back for later tests.
    GR_SetDepth(0);
}
