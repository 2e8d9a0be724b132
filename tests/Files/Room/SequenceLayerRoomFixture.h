#pragma once
// A layer room at 60 frames per second with the layer functions registered and one layer for
// sequence elements; the sequences are shut down after each test.

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Layer.h"
#include "Files/Room/Room_GameSpeed.h"
#include "Files/Room/Room_LayersInternal.h"
#include "Files/TimeLine/Sequence_Instance.h"
#include "Files/TimeLine/Sequence_Main.h"
#include "Files/TimeLine/Sequence_Playback.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "LayerRoomFixture.h"
#include "support/BuiltinHarness.h"

#include <gtest/gtest.h>

#include <vector>

class SequenceLayerRoom : public LayerFormatRoom {
protected:
    void SetUp() override
    {
        LayerFormatRoom::SetUp();
        if (HasFatalFailure())
            return;
        m_fps = g_GameSpeedTimer.framesPerSecond;
        GameSpeedTimer::SetFPS(60);
        CLayerManager::SetTargetRoomIndex(-1);
        int32_t id = -1;
        if (!Function_Find("layer_sequence_create", &id))
            InitLayerFunctions();
        layer = CLayerManager::AddLayer(room, 0, "Seq");
    }
    void TearDown() override
    {
        Sequences_Shutdown();
        GameSpeedTimer::SetFPS(m_fps);
        LayerFormatRoom::TearDown();
    }

    // The number the built-in returns; it must exist and raise no error.
    double Call(const char* name, const std::vector<BuiltinArg>& args = {})
    {
        BuiltinCall call = CallBuiltin(name, args);
        EXPECT_TRUE(call.called) << name;
        EXPECT_TRUE(call.errors.empty()) << name << ": " << (call.errors.empty() ? "" : call.errors[0]);
        return call.Number();
    }

    CLayerSequenceElement* Element(double id)
    {
        return static_cast<CLayerSequenceElement*>(CLayerManager::GetElementFromID(room, static_cast<int32_t>(id)));
    }

    CSequenceInstance* Instance(double id)
    {
        return SequenceInstanceTable_Get(&g_SequenceManager, Element(id)->m_instanceIndex);
    }

    void Step() { SequenceManager_Update(&g_SequenceManager, room); }

    CLayer* layer = nullptr;

private:
    double m_fps = 0.0;
};
