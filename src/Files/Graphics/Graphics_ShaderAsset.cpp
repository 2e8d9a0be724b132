/*
 * Builds the table of shader assets from a game file chunk and answers lookups by index or name.
 * Loading goes through the chunk's offsets, reads each entry, points its stage blobs into the
 * file's bytes and compiles them into a program. A shader that fails to compile stays in the table
 * with an error text, whereas an unreadable fixed part abandons the whole load. The blobs are not
 * copied, so the file's memory must remain valid for as long as they are used.
 */
#include "Files/Graphics/Graphics_ShaderAsset.h"

#include "Files/Base/Console.h"
#include "Files/Graphics_API/WinMetro/ShaderM.h"
#include "Files/Graphics_API/WinMetro/ShaderM_Uniforms.h"
#include "Files/GameFile/GameFile_Form.h"

#include <cstring>
#include <memory>

namespace {

// Each asset is allocated separately, so pointers handed out stay valid while the table grows,
// until it is freed.
std::vector<std::unique_ptr<CShader>> g_Shaders;

// Indexed by the SH_ constants, so the order here must follow theirs.
const char* const BUILT_IN_UNIFORMS[SH_COUNT] = {"zv_BaseTexture",     "zv_Matrices",      "zv_Lights_Direction",
                                                 "zv_Lights_PosRange", "zv_Lights_Colour", "zv_AmbientColour",
                                                 "zv_LightingEnabled"};

// A blob at a file offset, as the bytes from there to the end of the file; none for offset 0 or
// an offset outside the file.
void Blob(const ByteReader& file, uint32_t offset, const uint8_t*& blob, size_t& size)
{
    // Cleared first, so a rejected offset leaves an empty blob.
    blob = nullptr;
    size = 0;
    if (offset != 0 && offset < file.Size()) {
        blob = file.Data() + offset;
        // The real length is not known here, so this is an upper bound: offset 900 in a file of
        // 1000 bytes gives 100.
        size = file.Size() - offset;
    }
}

// The NUL-terminated text of a failed stage, or a note when it does not end inside the file.
std::string StageText(const ByteReader& file, uint32_t offset)
{
    const char* text = file.CStringAt(offset);
    return text != nullptr ? text : "Invalid shader";
}

// Reads one entry; false (with a load error) when its fixed words do not fit the file. Words that
// point outside the file leave the asset without that part.
bool ReadEntry(const ByteReader& file, ByteReader entry, CShader& shader, uint32_t& vertexOffset, uint32_t& pixelOffset,
               bool& damaged)
{
    // The entry reader is passed by value and keeps its own position. The words must be read in
    // exactly this order.
    const uint32_t nameOffset = entry.U32();
    const uint32_t type = entry.U32();
    for (uint32_t& offset : shader.offsets)
        offset = entry.U32();
    vertexOffset = entry.U32();
    pixelOffset = entry.U32();
    // Checked before the variable part, because a failure here ends the load, while one further on
    // only marks this shader as damaged.
    if (!entry.Ok()) {
        Form_LoadError("a shader entry runs past the end of the file");
        return false;
    }
    if (!Form_ReadString(file, nameOffset, &shader.name, "shader name"))
        return false;
    if (shader.name == nullptr)
        shader.name = "";
    // The top bit announces an extension block and the rest is the type: 0x80000001 is type 1 with
    // an extension.
    shader.type = type & 0x7FFFFFFF;
    const uint32_t attributes = entry.Count(4);
    for (uint32_t i = 0; i < attributes; i++) {
        const char* attribute = file.CStringAt(entry.U32());
        shader.attributeNames.push_back(attribute);
    }
    if ((type & 0x80000000u) != 0 && entry.Ok()) {
        shader.extensionVersion = entry.U32();
        if (shader.extensionVersion >= 1)
            for (uint32_t i = 0; i < 4; i++) {
                shader.extensionOffsets[i] = entry.U32();
                shader.extensionValues[i] = entry.U32();
            }
        // Version 2 adds two more offsets. The word after each is read and dropped to keep the
        // reader in step.
        if (shader.extensionVersion >= 2)
            for (uint32_t i = 4; i < 6; i++) {
                shader.extensionOffsets[i] = entry.U32();
                entry.U32();
            }
    }
    damaged = !entry.Ok();
    return true;
}

} // namespace

bool Shader_Load(const FormChunk& chunk)
{
    // Loading replaces the old table, even if the new chunk then turns out to be unusable.
    Shader_Free();
    ByteReader r = chunk.Body();
    const uint32_t count = r.Count(4);
    if (!r.Ok()) {
        Form_LoadError("the shader count does not fit the chunk of %u bytes", chunk.length);
        return false;
    }
    const ByteReader file = chunk.File();
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t offset = r.U32();
        // Empty slots are skipped without taking an index: offsets A, 0, B give A index 0 and B
        // index 1.
        if (offset == 0)
            continue;
        auto shader = std::make_unique<CShader>();
        shader->index = static_cast<uint32_t>(g_Shaders.size());
        uint32_t vertexOffset = 0, pixelOffset = 0;
        bool damaged = false;
        // Assets already read by this call are discarded too, so a failed load leaves an empty
        // table.
        if (!ReadEntry(file, file.At(offset), *shader, vertexOffset, pixelOffset, damaged)) {
            Shader_Free();
            return false;
        }
        Blob(file, vertexOffset, shader->vertexBlob, shader->vertexSize);
        Blob(file, pixelOffset, shader->pixelBlob, shader->pixelSize);
        // Taken before the move, which leaves the owning pointer empty.
        CShader* asset = shader.get();
        g_Shaders.push_back(std::move(shader));
        if (damaged) {
            // Its attribute names or extension block run past the file: it is not made at all.
            DebugConsole.Output("Shader \"%s\": its entry runs past the end of the file\n", asset->name);
            asset->hasError = true;
            asset->errorText = "Invalid shader";
            continue;
        }
        // When just one stage has an offset, it leads to that stage's error message and not to
        // code. The blob is cleared so that the text can't be compiled.
        if (vertexOffset != 0 && pixelOffset == 0) {
            asset->vertexBlob = nullptr;
            asset->errorText = StageText(file, vertexOffset);
            asset->hasError = true;
            asset->errorStage = 0;
            continue;
        }
        if (vertexOffset == 0 && pixelOffset != 0) {
            asset->pixelBlob = nullptr;
            asset->errorText = StageText(file, pixelOffset);
            asset->hasError = true;
            asset->errorStage = 1;
            continue;
        }
        // Reached with both offsets set or both 0. Compiling records its own error when the device
        // refuses a stage; this general one covers missing blobs.
        if (!Shader_Compile(asset) && !asset->hasError) {
            DebugConsole.Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n",
                                asset->name);
            asset->hasError = true;
            asset->errorText = "Invalid shader";
        }
    }
    return true;
}

bool Shader_Compile(CShader* shader)
{
    // Reset first, so that every failing path leaves the shader without a program.
    shader->programIndex = -1;
    if (shader->vertexBlob == nullptr || shader->pixelBlob == nullptr)
        return false;
    std::string reason;
    const int32_t program = GR_D3D_CreateShaderProgram(shader->vertexBlob, shader->vertexSize, shader->pixelBlob,
                                                       shader->pixelSize, &reason);
    if (program < 0) {
        // -2 stands for the pixel stage; any other negative result is reported as the vertex
        // stage.
        const bool pixel = program == -2;
        DebugConsole.Output("Shader \"%s\": the %s stage cannot be used: %s\n", shader->name,
                            pixel ? "pixel" : "vertex", reason.c_str());
        shader->hasError = true;
        shader->errorStage = pixel ? 1 : 0;
        shader->errorText =
            pixel ? "Pixel shader not compatible with this device" : "Vertex shader not compatible with this device";
        return false;
    }
    shader->programIndex = program;
    // The base texture is looked up as a sampler of the program; the remaining built-ins are
    // uniforms and go through the loop.
    shader->handles[SH_BASE_TEXTURE] =
        GR_D3D_FindProgramSampler(GR_D3D_GetShaderProgram(program), BUILT_IN_UNIFORMS[SH_BASE_TEXTURE]);
    for (int32_t h = SH_MATRICES; h < SH_COUNT; h++)
        shader->handles[h] = GR_D3D_GetUniformIndex(shader, BUILT_IN_UNIFORMS[h]);
    return true;
}

bool Shader_Exists(int32_t index)
{
    return index >= 0 && index < Shader_Count() && g_Shaders[static_cast<size_t>(index)] != nullptr;
}

CShader* Shader_Get(int32_t index)
{
    return Shader_Exists(index) ? g_Shaders[static_cast<size_t>(index)].get() : nullptr;
}

int32_t Shader_Count()
{
    return static_cast<int32_t>(g_Shaders.size());
}

int32_t Shader_Find(const char* name)
{
    // Compares case-sensitively in load order, so the first of several equal names wins. A null
    // name finds nothing and gives -1.
    for (const auto& shader : g_Shaders)
        if (shader != nullptr && name != nullptr && std::strcmp(shader->name, name) == 0)
            return static_cast<int32_t>(shader->index);
    return -1;
}

const char* Shader_GetName(int32_t index)
{
    const CShader* shader = Shader_Get(index);
    return shader != nullptr ? shader->name : "<undefined>";
}

void Shader_Free()
{
    // Must come before the clear, which destroys the assets; references to them held elsewhere
    // would otherwise dangle.
    Shader_ForgetAssets();
    g_Shaders.clear();
}

void Shader_FreeAll()
{
    Shader_Free();
}
