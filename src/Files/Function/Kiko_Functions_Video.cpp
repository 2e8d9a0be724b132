// The video built-ins: opening, controlling and querying the game's one video, and video_draw,
// which turns the latest picture into a surface the game draws like any other. The picture goes
// through a fixed buffer of the picture's size, remade (with its surface) when the size changes.

#include "Files/Function/Kiko_Functions.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Array_Build.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Graphics_API/Graphics_Surface.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Video/Video_Player.h"

namespace {

// What video_draw keeps between calls; all -1 when there is none.
struct VideoDrawState {
    // The four fields belong together: width and height are the picture size both the surface and
    // the buffer were made for.
    int32_t surface = -1;
    int32_t buffer = -1;
    int32_t width = -1;
    int32_t height = -1;
};

VideoDrawState g_videoDraw;

// Forgets the handle even when its buffer is already gone, so a repeated call does nothing.
void DeleteFrameBuffer()
{
    if (g_videoDraw.buffer >= 0 && GetIBuffer(g_videoDraw.buffer) != nullptr)
        DeleteIBuffer(g_videoDraw.buffer);
    g_videoDraw.buffer = -1;
}

// The surface and buffer for a picture of the new size, made without a depth buffer.
void RemakeForSize(int32_t width, int32_t height)
{
    // With the size recorded, the next video_draw finds it unchanged and keeps this surface and
    // buffer.
    g_videoDraw.width = width;
    g_videoDraw.height = height;
    if (GR_Surface_Exists(g_videoDraw.surface)) {
        DebugConsole.Output("Surface Free\n");
        GR_Surface_Free(g_videoDraw.surface, true);
    }
    if (g_videoDraw.buffer >= 0) {
        DebugConsole.Output("Buffer delete\n");
        DeleteFrameBuffer();
    }
    // The depth setting is global, so it is saved, turned off for this one creation and put back;
    // otherwise later surfaces would also lack depth buffers.
    const bool depth = g_SurfaceDepthBuffers;
    g_SurfaceDepthBuffers = false;
    g_videoDraw.surface = GR_Surface_Create(width, height, -1);
    g_SurfaceDepthBuffers = depth;
    // Four bytes for each pixel: a 640 by 360 picture takes 640 * 360 * 4 = 921600 bytes.
    const int32_t size = width * height * 4;
    g_videoDraw.buffer = CreateBuffer(size, BUFFER_FIXED, 1);
    DebugConsole.Output("Surface Created!!! %d; W: %d H: %d\n", g_videoDraw.surface, width, height);
    DebugConsole.Output("CreateBuffer!!! %d; size: %d\n", g_videoDraw.buffer, size);
}

// Returns an array of three numbers: the draw status, the surface handle and -1, or -1 three times
// when there is no picture to give. A later call may free or replace the surface, so a handle kept
// from an earlier call can be out of date.
void F_VideoDraw(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    // Status -1 lets go of the surface and the buffer, so a later video starts with a new pair.
    if (Video_GetDrawStatus() == -1) {
        if (GR_Surface_Exists(g_videoDraw.surface))
            GR_Surface_Free(g_videoDraw.surface, true);
        DeleteFrameBuffer();
        g_videoDraw = VideoDrawState{};
        CreateArrayOfReals(result, 3, -1.0, -1.0, -1.0);
        return;
    }
    // Reached on the first draw and also when the surface was freed elsewhere. A 1 by 1 pair
    // stands in until the size is known; a 640 by 360 picture then differs from the recorded 1 by
    // 1 and goes to RemakeForSize.
    if (!GR_Surface_Exists(g_videoDraw.surface)) {
        g_videoDraw.width = g_videoDraw.height = 1;
        g_videoDraw.surface = GR_Surface_Create(1, 1, -1);
        DebugConsole.Output("Surface Created!!! %d\n", g_videoDraw.surface);
        // A buffer can outlive its surface, and its size need not match the new one.
        DeleteFrameBuffer();
        g_videoDraw.buffer = CreateBuffer(4, BUFFER_FIXED, 1);
        DebugConsole.Output("CreateBuffer!!! %d\n", g_videoDraw.buffer);
    }
    const auto width = static_cast<int32_t>(Video_GetWidth()), height = static_cast<int32_t>(Video_GetHeight());
    // A side of 0 gives no size to build for, so the pair at hand is kept.
    if (width != 0 && height != 0 && (width != g_videoDraw.width || height != g_videoDraw.height))
        RemakeForSize(width, height);
    // Looked up only now, because RemakeForSize may have replaced the buffer and its handle.
    IBuffer* buffer = GetIBuffer(g_videoDraw.buffer);
    // The recorded size is passed, not the local one, since the buffer was made for it even when
    // the video reports 0. A failed copy keeps the surface and buffer for the next call.
    if (buffer == nullptr || !Video_CopyFrame(buffer->m_pData, g_videoDraw.width, g_videoDraw.height)) {
        CreateArrayOfReals(result, 3, -1.0, -1.0, -1.0);
        return;
    }
    buffer->SetSurface(g_videoDraw.surface, 0);
    CreateArrayOfReals(result, 3, static_cast<double>(Video_GetDrawStatus()), static_cast<double>(g_videoDraw.surface),
                       -1.0);
}

void F_VideoOpen(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The 0 is fixed and does not tell whether the video opened.
    RValue_SetNumber(result, 0);
    Video_Open(KKGetString(args, 0));
}

void F_VideoClose(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, 0);
    Video_Close();
}

void F_VideoPause(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, 0);
    Video_Pause();
}

void F_VideoResume(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, 0);
    Video_Resume();
}

void F_VideoSeekTo(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, 0);
    Video_SeekTo(KKGetReal(args, 0));
}

void F_VideoEnableLoop(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, 0);
    Video_EnableLoop(KKGetReal(args, 0));
}

void F_VideoIsLooping(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, Video_IsLooping());
}

void F_VideoSetVolume(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, 0);
    Video_SetVolume(KKGetReal(args, 0));
}

void F_VideoGetVolume(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, Video_GetVolume());
}

void F_VideoGetDuration(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, Video_GetDuration());
}

void F_VideoGetPosition(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, Video_GetPosition());
}

void F_VideoGetStatus(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, Video_GetStatus());
}

void F_VideoGetFormat(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, Video_GetFormat());
}

} // namespace

void InitVideoFunctions()
{
    // The last number is the argument count and has to cover each index the handler reads:
    // F_VideoOpen reads argument 0, so it is registered with 1.
    Function_Add("video_open", F_VideoOpen, 1);
    Function_Add("video_close", F_VideoClose, 0);
    Function_Add("video_draw", F_VideoDraw, 0);
    Function_Add("video_set_volume", F_VideoSetVolume, 1);
    Function_Add("video_get_volume", F_VideoGetVolume, 0);
    Function_Add("video_pause", F_VideoPause, 0);
    Function_Add("video_resume", F_VideoResume, 0);
    Function_Add("video_enable_loop", F_VideoEnableLoop, 1);
    Function_Add("video_is_looping", F_VideoIsLooping, 0);
    Function_Add("video_seek_to", F_VideoSeekTo, 1);
    Function_Add("video_get_duration", F_VideoGetDuration, 0);
    Function_Add("video_get_position", F_VideoGetPosition, 0);
    Function_Add("video_get_status", F_VideoGetStatus, 0);
    Function_Add("video_get_format", F_VideoGetFormat, 0);
}
