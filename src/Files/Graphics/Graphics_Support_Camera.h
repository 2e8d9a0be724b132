#pragma once
// A camera: a view rectangle in room coordinates (position, size, angle), the view and projection
// matrices built from it with their products and inverses, a target to follow with borders and
// speed limits, and three optional scripts (begin, end, update). The camera manager owns them.

#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_Value.h"
#include "Platform/Matrix.h"

#include <cstdint>

class CCamera;
class IBuffer;
struct SavedError;

// Keeps the methods a camera holds as scripts alive: a collector root that marks the camera's three
// script values. Made on the first store of a method; detached when the camera releases its scripts.
class Camera_GCProxy : public KKObjectBase {
public:
    explicit Camera_GCProxy(CCamera* camera);
    bool Mark(uint32_t* liveBitmap, int32_t bitmapBits) override;
    void Free(bool keepStorage) override;
    void FreeWithContext(bool keepStorage, GCReleaseList* list) override;
    // Forgets the camera and leaves the roots; the collector frees the proxy.
    void Detach();

    CCamera* m_pCamera;
};

class CCamera {
public:
    CCamera(); // CCamera_Init
    ~CCamera();
    CCamera(const CCamera&) = delete;
    CCamera& operator=(const CCamera&) = delete;

    // Each setter recomputes the products and inverses and whether the camera is 2D.
    void SetViewMat(const Matrix& view);
    void SetProjMat(const Matrix& projection);
    void UpdateIs2D();
    bool IsOrthographic() const { return m_projection.m[11] == 0.0f; }
    // Look-at views about the centre, turned by the angle; orthographic or perspective projection.
    void BuildOrthoMatrices(float cx, float cy);
    void BuildPerspectiveMatrices(float cx, float cy);
    void RebuildMatrices();
    // Brings the matrices up to date when dirty.
    void UpdateIfDirty()
    {
        if (m_dirty)
            RebuildMatrices();
    }
    // The per-frame follow of the target, or the update script.
    void Update();
    // Makes this camera the device's view and projection and the current view area.
    void ApplyMatrices();
    // The projection as handed to the device (y flipped).
    Matrix DeviceProjection() const;

    bool RunBeginScript() { return RunScript(&m_beginScript); }
    bool RunEndScript() { return RunScript(&m_endScript); }
    bool RunScript(RValue* script);
    bool SetBeginScript(const RValue* value) { return SetScript(&m_beginScript, value, "camera_set_begin_script"); }
    bool SetEndScript(const RValue* value) { return SetScript(&m_endScript, value, "camera_set_end_script"); }
    bool SetUpdateScript(const RValue* value) { return SetScript(&m_updateScript, value, "camera_set_update_script"); }
    // Releases the three scripts (leaving them undefined) and detaches the proxy.
    void ReleaseScripts();
    // The matrices, rectangle, speeds, borders and angle of the source (not its scripts, target, id
    // or flags).
    void CopyView(const CCamera& source);

    void MarkDirty() { m_dirty = true; }

    // The camera record of the saved-game stream.
    bool Serialise(IBuffer* stream) const;
    bool Deserialise(IBuffer* stream, SavedError* error);

    Camera_GCProxy* m_pProxy = nullptr;
    Matrix m_projection;
    Matrix m_view;
    Matrix m_viewProjection;
    Matrix m_invProjection;
    Matrix m_invView;
    Matrix m_invViewProjection;
    float m_viewX = 0.0f, m_viewY = 0.0f, m_viewWidth = 0.0f, m_viewHeight = 0.0f;
    float m_speedX = 0.0f, m_speedY = 0.0f; // negative: unlimited
    float m_borderX = 0.0f, m_borderY = 0.0f;
    float m_angle = 0.0f;  // degrees
    int32_t m_target = -1; // >= 100000 an instance id, 0..99999 an object index, negative none
    int32_t m_id = -1;
    RValue m_beginScript;
    RValue m_endScript;
    RValue m_updateScript;
    bool m_is2D = true;
    bool m_dirty = false;
    bool m_temporary = false;
    bool m_keep = false;

private:
    bool SetScript(RValue* slot, const RValue* value, const char* functionName);
    void RecomputeProducts();
};
