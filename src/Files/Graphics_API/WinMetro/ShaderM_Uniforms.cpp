/*
 * Tracks which game shader is wanted and which one draws, and moves uniform values into the shadow
 * bytes of the drawing program's constant buffers. Shader_SetPending only records a request;
 * Shader_Apply makes it current and writes matrices, ambient colour and lights through
 * GR_D3D_SetUniformData, where the script-side writers end up too. That writer chooses the memory
 * layout and marks the buffer dirty; nothing here uploads to the device. The shared state is
 * g_ShaderState, whose current shader also decides how matrices are stored, so it must be set
 * before values are written.
 */
#include "Files/Graphics_API/Shader_Record.h"
#include "Files/Graphics_API/WinMetro/ShaderM_Uniforms.h"

#include "Files/Base/Console.h"
#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"
#include "Files/Graphics_API/WinMetro/ShaderM.h"
#include "Files/Graphics_API/WinMetro/StateManagerM.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The changed flag is true exactly while pending and current differ. The shader pointers are
// borrowed, so Shader_ForgetAssets has to run before the shaders are freed.
struct ShaderState {
    CShader* pending = nullptr;
    CShader* current = nullptr;
    bool changed = false;
    int32_t baseTextureStage = 0;
};

ShaderState g_ShaderState;

// The uniform at a handle of the current shader's program, with that program; null when the
// handle names none.
ShaderProgramUniform* CurrentUniform(int32_t handle, ShaderProgram*& program)
{
    program = Shader_CurrentProgram();
    if (handle < 0 || program == nullptr || handle >= static_cast<int32_t>(program->uniforms.size()))
        return nullptr;
    return &program->uniforms[static_cast<size_t>(handle)];
}

// Count items of itemBytes each into the current program's uniform; false when there is no such
// uniform or the count is negative.
bool SetUniformItems(int32_t handle, int32_t count, const void* items, uint32_t itemBytes)
{
    ShaderProgram* program = nullptr;
    if (CurrentUniform(handle, program) == nullptr || count < 0)
        return false;
    return GR_D3D_SetUniformData(program, handle, items, static_cast<uint32_t>(count) * itemBytes);
}

// Copies into the uniform's buffer, never past its shadow bytes.
void CopyInto(ShaderProgramConstantBuffer& cb, uint64_t offset, const void* bytes, uint64_t count)
{
    // This test also keeps the subtraction below from wrapping. With 64 shadow bytes, 16 bytes at
    // offset 60 are cut to 4.
    if (offset >= cb.shadow.size())
        return;
    count = std::min<uint64_t>(count, cb.shadow.size() - offset);
    std::memcpy(cb.shadow.data() + offset, bytes, static_cast<size_t>(count));
}

// Expects the shader to be current already, because Shader_WriteMatrices works on the current one.
// A built-in that the shader does not declare has a negative handle, which GR_D3D_SetUniformData
// turns away, so no handle needs a test here.
void WriteBuiltIns(const CShader* shader)
{
    ShaderProgram* program = GR_D3D_GetShaderProgram(shader->programIndex);
    if (program == nullptr)
        return;
    Shader_WriteMatrices();
    const DeviceStateBlock& s = g_DeviceState;
    float values[32];
    std::memcpy(values, s.ambient, 16);
    GR_D3D_SetUniformData(program, shader->handles[SH_AMBIENT_COLOUR], values, 16);
    for (int i = 0; i < 8; i++) {
        const DeviceLight& light = s.lights[i];
        // Both arrays keep all eight light places. A point light leaves a zero direction here, and
        // a directional light leaves a zero position and range further down.
        const float direction[4] = {light.point ? 0.0f : light.x, light.point ? 0.0f : light.y,
                                    light.point ? 0.0f : light.z, 0.0f};
        std::memcpy(values + 4 * i, direction, 16);
    }
    GR_D3D_SetUniformData(program, shader->handles[SH_LIGHTS_DIRECTION], values, 128);
    for (int i = 0; i < 8; i++) {
        const DeviceLight& light = s.lights[i];
        // A disabled light keeps its direction or position but gets a black colour, so the colour
        // array is what switches it off.
        const float enable = light.enabled ? 1.0f : 0.0f;
        for (int c = 0; c < 4; c++)
            values[4 * i + c] = light.colour[c] * enable;
    }
    GR_D3D_SetUniformData(program, shader->handles[SH_LIGHTS_COLOUR], values, 128);
    for (int i = 0; i < 8; i++) {
        const DeviceLight& light = s.lights[i];
        const float positionRange[4] = {light.point ? light.x : 0.0f, light.point ? light.y : 0.0f,
                                        light.point ? light.z : 0.0f, light.point ? light.range : 0.0f};
        std::memcpy(values + 4 * i, positionRange, 16);
    }
    GR_D3D_SetUniformData(program, shader->handles[SH_LIGHTS_POSRANGE], values, 128);
    const int32_t lighting = s.lightingEnable ? 1 : 0;
    GR_D3D_SetUniformData(program, shader->handles[SH_LIGHTING_ENABLED], &lighting, 4);
}

} // namespace

void Shader_Apply()
{
    // Geometry already batched belongs to the old shader and has to be submitted before current
    // changes.
    GR_D3D_Flush();
    ShaderState& state = g_ShaderState;
    state.current = state.pending;
    state.changed = false;
    Shader_ReportCompileError(state.current);
    if (state.current == nullptr) {
        state.baseTextureStage = 0;
        return;
    }
    state.baseTextureStage = state.current->handles[SH_BASE_TEXTURE];
    WriteBuiltIns(state.current);
}

// Asking for A, then B, then A again while A is current ends with nothing to apply. Repeating the
// pending shader returns the earlier answer.
bool Shader_SetPending(CShader* shader)
{
    ShaderState& state = g_ShaderState;
    if (shader != state.pending) {
        state.pending = shader;
        state.changed = state.pending != state.current;
    }
    return state.changed;
}

CShader* Shader_Pending()
{
    return g_ShaderState.pending;
}

CShader* Shader_Current()
{
    return g_ShaderState.current;
}

ShaderProgram* Shader_CurrentProgram()
{
    const CShader* shader = g_ShaderState.current;
    return shader != nullptr ? GR_D3D_GetShaderProgram(shader->programIndex) : nullptr;
}

int32_t Shader_BaseTextureStage()
{
    return g_ShaderState.current != nullptr ? g_ShaderState.baseTextureStage : 0;
}

void Shader_WriteMatrices()
{
    const CShader* shader = g_ShaderState.current;
    if (shader == nullptr || shader->handles[SH_MATRICES] < 0)
        return;
    // The slot number is also the matrix's place in this array. Five matrices of 16 floats fill
    // its 80 floats, so the slots in the loop must stay within 0 to 4.
    float matrices[80];
    for (int32_t slot = MATRIX_VIEW; slot <= MATRIX_WORLD_VIEW_PROJECTION; slot++) {
        Matrix m;
        GR_D3D_GetMatrix(slot, m);
        std::memcpy(matrices + 16 * slot, m.m, 64);
    }
    GR_D3D_SetUniformMatrix(shader->handles[SH_MATRICES], 5, matrices);
}

void Shader_ForgetAssets()
{
    // The flush comes first because batched geometry may still need the shader that the reset
    // forgets.
    GR_D3D_Flush();
    g_ShaderState = ShaderState{};
}

bool GR_D3D_SetUniformF(int32_t handle, int32_t count, const double values[4])
{
    ShaderProgram* program = nullptr;
    if (CurrentUniform(handle, program) == nullptr)
        return false;
    count = std::clamp(count, 0, 4);
    float floats[4] = {};
    for (int32_t i = 0; i < count; i++)
        floats[i] = static_cast<float>(values[i]);
    return GR_D3D_SetUniformData(program, handle, floats, static_cast<uint32_t>(count) * 4);
}

bool GR_D3D_SetUniformI(int32_t handle, int32_t count, const double values[4])
{
    ShaderProgram* program = nullptr;
    if (CurrentUniform(handle, program) == nullptr)
        return false;
    count = std::clamp(count, 0, 4);
    int32_t ints[4] = {};
    // Converting a double outside the int32 range is undefined in C++, so NaN, infinities and
    // magnitudes from 2147483648 up become 0. Other values lose their fraction: -2.9 gives -2.
    for (int32_t i = 0; i < count; i++)
        ints[i] = std::isfinite(values[i]) && std::fabs(values[i]) < 2147483648.0 ? static_cast<int32_t>(values[i]) : 0;
    return GR_D3D_SetUniformData(program, handle, ints, static_cast<uint32_t>(count) * 4);
}

bool GR_D3D_SetUniformFArray(int32_t handle, int32_t count, const float* values)
{
    return SetUniformItems(handle, count, values, 4);
}

bool GR_D3D_SetUniformIArray(int32_t handle, int32_t count, const int32_t* values)
{
    return SetUniformItems(handle, count, values, 4);
}

bool GR_D3D_SetUniformMatrix(int32_t handle, int32_t count, const float* matrices)
{
    return SetUniformItems(handle, count, matrices, 64);
}

// There are three layouts: single-row arrays with other than four columns are spread over 16-byte
// slots, certain 4x4 matrices are transposed, and the rest is copied as it comes. The array case
// refuses data that is too short or too long with a console message, while the other two cut it to
// the uniform's size.
bool GR_D3D_SetUniformData(ShaderProgram* program, int32_t position, const void* bytes, uint32_t byteCount)
{
    if (program == nullptr || position < 0 || position >= static_cast<int32_t>(program->uniforms.size()))
        return false;
    const ShaderProgramUniform& u = program->uniforms[static_cast<size_t>(position)];
    ShaderProgramConstantBuffer& cb = program->constantBuffers[u.buffer];
    const auto* data = static_cast<const uint8_t*>(bytes);
    const CShader* current = g_ShaderState.current;
    if (u.columns != 4 && u.elements != 0 && u.rows == 1) {
        // An array of elements smaller than a 16-byte slot: each element starts a slot.
        const uint32_t elementSize = u.columns * 4;
        // A column count of 0 gives n = 0 and ends in the message below, not in a division by
        // zero.
        const uint32_t n = elementSize != 0 ? byteCount / elementSize : 0;
        if (n < 1) {
            OutputConsole.Output("Trying to set too little data for shader uniform %s...\n", u.name.c_str());
            return false;
        }
        const uint32_t remainder = byteCount - n * elementSize;
        // This is the end of the last byte written, not counting padding after it. With three
        // columns, 36 bytes make 3 elements and reach 2 * 16 + 12 = 44; 40 bytes leave a remainder
        // of 4 and reach 3 * 16 + 4 = 52.
        const uint64_t reach = remainder != 0 ? uint64_t{n} * 16 + remainder : uint64_t{n - 1} * 16 + elementSize;
        if (reach > u.size) {
            OutputConsole.Output("Trying to set too much data for shader uniform %s...\n", u.name.c_str());
            return false;
        }
        for (uint32_t i = 0; i < n; i++)
            CopyInto(cb, uint64_t{u.offset} + uint64_t{i} * 16, data + i * elementSize, elementSize);
        if (remainder != 0)
            CopyInto(cb, uint64_t{u.offset} + uint64_t{n} * 16, data + n * elementSize, remainder);
    } else if (current != nullptr && current->type == 1 && u.columns == 4 && u.rows == 4 && u.kind == 5) {
        // Only whole matrices are written: 100 bytes store one and drop the last 36. Each is
        // transposed into a local copy, so the caller's data stays unchanged.
        const uint32_t matrices = std::min(byteCount / 64, u.size / 64);
        for (uint32_t m = 0; m < matrices; m++) {
            float given[16], stored[16];
            std::memcpy(given, data + m * 64, 64);
            for (int r = 0; r < 4; r++)
                for (int c = 0; c < 4; c++)
                    stored[r * 4 + c] = given[c * 4 + r];
            CopyInto(cb, uint64_t{u.offset} + uint64_t{m} * 64, stored, 64);
        }
    } else {
        CopyInto(cb, u.offset, data, std::min(byteCount, u.size));
    }
    // Set even when the bytes equal the old ones or were cut to nothing; no comparison is made.
    cb.dirty = true;
    return true;
}
