/*
 * Creates instances in the current room for script calls, placed by depth, by layer id or by layer
 * name. Each entry checks the room and the object, finds the layer where one is asked for, lets
 * the room make and link the instance, and passes the result to Instance_FinishCreation, which
 * runs the events. A failed check returns null before anything is made.
 */
#include "Files/Room/Room_CreateInstance.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Commands.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Current.h"
#include "Files/Room/Room_Layers.h"

namespace {
bool CheckObject(int32_t objectIndex)
{
    if (Object_Exists(objectIndex))
        return true;
    KKError("Creating instance for non-existing object: %d", objectIndex);
    return false;
}
} // namespace

CInstance* Command_CreateInstanceDepth(int32_t objectIndex, float x, float y, int32_t depth, KKObjectBase* owner,
                                       KKObjectBase* creationStruct)
{
    // The room is tested first, so without one a missing object goes unreported. The layer forms
    // test the object first and report it either way.
    if (Run_CurrentRoom == nullptr || !CheckObject(objectIndex))
        return nullptr;
    return Instance_FinishCreation(Run_CurrentRoom->CreateInstanceDepth(x, y, depth, objectIndex), owner,
                                   creationStruct);
}

CInstance* Command_CreateInstanceLayer(int32_t objectIndex, float x, float y, int32_t layerId, KKObjectBase* owner,
                                       KKObjectBase* creationStruct)
{
    if (!CheckObject(objectIndex) || Run_CurrentRoom == nullptr)
        return nullptr;
    CLayer* layer = CLayerManager::GetLayerFromID(Run_CurrentRoom, layerId);
    // An unknown layer id is a console message and a null result; the form taking a name raises a
    // run-time error instead.
    if (layer == nullptr) {
        DebugConsole.Output("Specified layer does not exist\n");
        return nullptr;
    }
    return Instance_FinishCreation(Run_CurrentRoom->CreateInstanceLayer(x, y, layer, objectIndex), owner,
                                   creationStruct);
}

CInstance* Command_CreateInstanceLayerByName(int32_t objectIndex, float x, float y, const char* layerName,
                                             KKObjectBase* owner, KKObjectBase* creationStruct)
{
    if (!CheckObject(objectIndex) || Run_CurrentRoom == nullptr)
        return nullptr;
    CLayer* layer = CLayerManager::GetLayerFromName(Run_CurrentRoom, layerName);
    if (layer == nullptr) {
        // A null name is printed as empty text, because %s must not be given a null pointer.
        KKError("instance_create_layer :: specified layer \"%s\" does not exist",
                layerName != nullptr ? layerName : "");
        return nullptr;
    }
    return Instance_FinishCreation(Run_CurrentRoom->CreateInstanceLayer(x, y, layer, objectIndex), owner,
                                   creationStruct);
}
