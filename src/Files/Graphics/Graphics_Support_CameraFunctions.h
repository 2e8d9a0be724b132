#pragma once
// The camera_* built-ins over the camera manager, and the view_* built-ins over the room's view
// variables. A camera id that no camera has is not an error: getters answer -1, setters do nothing.

#include <cstdint>

struct RValue;
class CInstance;

void F_CameraCreate(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CameraCreateView(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CameraDestroy(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CameraApply(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CameraGetActive(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CameraGetDefault(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CameraSetDefault(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CameraSetViewMat(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CameraSetProjMat(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CameraSetUpdateScript(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CameraSetBeginScript(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CameraSetEndScript(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CameraSetViewPos(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CameraSetViewSize(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CameraSetViewSpeed(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CameraSetViewBorder(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CameraSetViewAngle(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CameraSetViewTarget(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CameraGetViewMat(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CameraGetProjMat(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CameraGetUpdateScript(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CameraGetBeginScript(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CameraGetEndScript(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CameraGetViewX(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CameraGetViewY(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CameraGetViewWidth(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CameraGetViewHeight(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CameraGetViewSpeedX(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CameraGetViewSpeedY(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CameraGetViewBorderX(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CameraGetViewBorderY(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CameraGetViewAngle(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CameraGetViewTarget(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ViewGetCamera(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ViewGetVisible(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ViewGetXport(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ViewGetYport(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ViewGetWport(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ViewGetHport(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ViewGetSurfaceId(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ViewSetCamera(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ViewSetVisible(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ViewSetXport(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ViewSetYport(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ViewSetWport(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ViewSetHport(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ViewSetSurfaceId(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
