/*
 * Builds shader programs from compiled vertex and pixel blobs and keeps them in g_Programs, where
 * the index serves as the handle a CShader holds. GR_D3D_CreateShaderProgram reads each blob's
 * reflection, translates the bytecode to text, has the device build both stages and prepares
 * shadow constant buffers and lookup tables. For drawing, GR_D3D_BindConstantBuffers uploads the
 * shadows marked dirty, and GR_D3D_GetProgramInputLayout matches a vertex format to the vertex
 * stage's inputs. Releasing drops the device objects but keeps texts and shadows, so
 * GR_D3D_RecreateShaderPrograms can rebuild each program under its old index.
 */
#include "Files/Graphics_API/Shader_Record.h"
#include "Files/Graphics_API/WinMetro/ShaderM.h"

#include "Files/Base/Console.h"
#include "Files/Graphics_API/Graphics_VertexFormat.h"
#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/ShaderM_Cache.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"
#include "Host/Gpu/GpuDevice.h"

#include <strings.h>

#include <cstring>
#include <memory>

namespace {

// Entries are not removed, so an index stays good, and the unique_ptr keeps a ShaderProgram at its
// address while the vector grows.
std::vector<std::unique_ptr<ShaderProgram>> g_Programs;

// The order is the numbering: GR_D3D_SemanticId returns the position plus one, so POSITION is 1
// and FOG is 12. A new name also needs the loop count there raised.
const char* const SEMANTIC_NAMES[] = {"POSITION", "COLOR",   "NORMAL",   "TEXCOORD",   "BLENDWEIGHT", "BLENDINDICES",
                                      "PSIZE",    "TANGENT", "BINORMAL", "TESSFACTOR", "POSITIONT",   "FOG"};

uint32_t DeviceBufferSize(uint32_t size)
{
    // Rounds up to whole 16-byte registers, as Direct3D constant buffers require: 20 gives 35 / 16
    // = 2, so 32 bytes, while 16 stays 16.
    return (size + 15) / 16 * 16;
}

bool MakeDeviceShaders(ShaderProgram& program, host::GpuDevice* device, int32_t& failure, std::string& error)
{
    // The failure code names the stage being worked on: -1 for the vertex stage or no device, -2
    // for the pixel stage.
    failure = -1;
    if (device == nullptr) {
        error = "no graphics device";
        return false;
    }
    host::GpuVertexProgramSource source{program.vertexText.c_str(), program.vertexSemantics.data(),
                                        program.vertexSemanticIndices.data(),
                                        static_cast<uint32_t>(program.vertexSemantics.size())};
    program.vertexShader = device->CreateVertexProgram(source);
    if (program.vertexShader == 0) {
        error = "the device refused the vertex stage";
        return false;
    }
    failure = -2;
    program.pixelShader = device->CreatePixelProgram(program.pixelText.c_str());
    if (program.pixelShader == 0) {
        // Half a program is not kept. A vertexShader other than 0 therefore means that both stages
        // exist, which GR_D3D_RecreateShaderPrograms relies on.
        device->ReleaseProgram(program.vertexShader);
        program.vertexShader = 0;
        error = "the device refused the pixel stage";
        return false;
    }
    return true;
}

void MakeDeviceBuffers(ShaderProgram& program, host::GpuDevice* device)
{
    for (ShaderProgramConstantBuffer& cb : program.constantBuffers) {
        cb.buffer = device->CreateBuffer(host::GpuBufferKind::Constant, DeviceBufferSize(cb.size), false);
        if (cb.buffer == 0)
            GR_D3D_ReportFailure("GpuDevice::CreateBuffer", __LINE__, __FILE__);
        // The new buffer has not received the shadow yet, so the next bind must upload it. After a
        // device loss this brings back the uniform values set before.
        cb.dirty = true;
    }
}

void BuildTables(ShaderProgram& program)
{
    // Emptied first, since a rebuild would otherwise add each entry a second time.
    program.samplers.clear();
    program.uniforms.clear();
    program.inputs.clear();
    const ShaderReflection* stages[2] = {&program.vertex, &program.pixel};
    const uint32_t vertexBuffers = static_cast<uint32_t>(program.vertex.constantBuffers.size());
    // Vertex samplers come first, so a name used in both stages is found with its vertex slot.
    for (uint32_t stage = 0; stage < 2; stage++)
        for (const ShaderReflectionSampler& sampler : stages[stage]->samplers)
            program.samplers.push_back({sampler.name, sampler.slot, stage});
    for (uint32_t stage = 0; stage < 2; stage++)
        for (const ShaderReflectionUniform& u : stages[stage]->uniforms) {
            // constantBuffers holds the vertex stage's buffers and then the pixel stage's, so
            // pixel indices are shifted: with two vertex buffers, pixel buffer 0 is entry 2. The
            // test below looks at the unshifted index as well, because a pixel uniform with -1
            // would otherwise turn into entry 1.
            const int64_t buffer = static_cast<int64_t>(u.buffer) + (stage == 1 ? vertexBuffers : 0);
            if (u.buffer < 0 || buffer >= static_cast<int64_t>(program.constantBuffers.size()))
                continue; // names no buffer of this program
            program.uniforms.push_back(
                {u.name, static_cast<uint32_t>(buffer), u.offset, u.size, u.kind, u.columns, u.rows, u.elements});
        }
    for (const ShaderReflectionInput& input : program.vertex.inputs)
        program.inputs.push_back({GR_D3D_SemanticId(input.semantic.c_str()), input.semanticIndex});
}

void ReleaseLayouts(InputLayoutCache& cache, host::GpuDevice* device)
{
    if (device != nullptr)
        for (const auto& [format, layout] : cache.entries)
            if (layout != 0)
                device->ReleaseInputLayout(layout);
    cache.entries.clear();
    // The shortcut index would point past the emptied list if it were kept.
    cache.last = -1;
}

// The element of a built-in format that feeds a usage, as {format, offset}; false when none.
bool BuiltInElement(uint32_t format, uint32_t usage, host::GpuElementFormat& type, uint32_t& offset)
{
    // The first element with the usage's name wins; the semantic index plays no part.
    for (const host::GpuInputElement& e : GR_D3D_BuiltInElements(format))
        if (strcasecmp(e.semantic, VertexFormat_UsageName(usage)) == 0) {
            type = e.format;
            offset = e.offset;
            return true;
        }
    return false;
}

} // namespace

bool GR_D3D_ReadVertexSemantics(const std::vector<uint8_t>& bytecode, std::vector<const char*>& semantics,
                                std::vector<uint32_t>& indices, std::string& error)
{
    std::vector<DxbcInputElement> elements;
    if (!Dxbc_ReadInputs(bytecode.data(), bytecode.size(), elements, error))
        return false;
    // Both lists are indexed by register, not by the order in the bytecode.
    semantics.assign(elements.size(), nullptr);
    indices.assign(elements.size(), 0);
    for (const DxbcInputElement& element : elements) {
        // With n inputs, each register must be below n and taken once, which leaves no gap.
        // Registers 0, 1, 3 fail because 3 is not below 3, and 0, 1, 1 fail on the second 1.
        if (element.reg >= elements.size() || semantics[element.reg] != nullptr) {
            error = "the vertex inputs do not take consecutive registers";
            return false;
        }
        // The name goes through its number and back, so the stored pointer does not lead into
        // elements, which ends with this function. A semantic that is not in the table becomes a
        // texture coordinate.
        semantics[element.reg] = VertexFormat_UsageName(GR_D3D_SemanticId(element.semantic.c_str()));
        indices[element.reg] = element.semanticIndex;
    }
    return true;
}

uint32_t GR_D3D_SemanticId(const char* name)
{
    // Case is ignored, and an unknown name falls through to the texture coordinate usage.
    for (uint32_t i = 0; i < 12; i++)
        if (strcasecmp(name, SEMANTIC_NAMES[i]) == 0)
            return i + 1;
    return VU_TEXCOORD;
}

int32_t GR_D3D_CreateShaderProgram(const uint8_t* vertexBlob, size_t vertexSize, const uint8_t* pixelBlob,
                                   size_t pixelSize, std::string* reason)
{
    auto program = std::make_unique<ShaderProgram>();
    std::string error;
    int32_t failure = -1;
    // The order matters: the later steps read the bytecode that the parse fills in, and the first
    // failure stops the chain with its text in error.
    bool ok = ShaderReflection_Parse(vertexBlob, vertexSize, program->vertex, error) &&
              GR_D3D_ReadVertexSemantics(program->vertex.bytecode, program->vertexSemantics,
                                         program->vertexSemanticIndices, error) &&
              ShaderCache_Translate(program->vertex.bytecode, host::GpuStage::Vertex, program->vertexText, error);
    if (ok) {
        failure = -2;
        ok = ShaderReflection_Parse(pixelBlob, pixelSize, program->pixel, error) &&
             ShaderCache_Translate(program->pixel.bytecode, host::GpuStage::Pixel, program->pixelText, error);
    }
    host::GpuDevice* device = GR_D3D_GetDevice();
    // Skipped after an earlier failure, so the code and reason of that failure survive.
    ok = ok && MakeDeviceShaders(*program, device, failure, error);
    if (!ok) {
        if (reason != nullptr)
            *reason = error;
        return failure;
    }
    // Vertex buffers must go in before pixel buffers, as BuildTables counts on it, and both must
    // be in before the device buffers are made. Shadows start as zeros, so a uniform nobody sets
    // reads as 0.
    for (uint32_t stage = 0; stage < 2; stage++)
        for (const ShaderReflectionConstantBuffer& cb : (stage == 0 ? program->vertex : program->pixel).constantBuffers)
            program->constantBuffers.push_back({cb.slot, cb.size, stage, std::vector<uint8_t>(cb.size, 0)});
    MakeDeviceBuffers(*program, device);
    BuildTables(*program);
    // Only a complete program gets an index; the failure path above leaves g_Programs untouched.
    g_Programs.push_back(std::move(program));
    return static_cast<int32_t>(g_Programs.size() - 1);
}

ShaderProgram* GR_D3D_GetShaderProgram(int32_t index)
{
    return index >= 0 && index < static_cast<int32_t>(g_Programs.size()) ? g_Programs[index].get() : nullptr;
}

int32_t GR_D3D_GetUniformIndex(const CShader* shader, const char* name)
{
    const ShaderProgram* program = shader != nullptr ? GR_D3D_GetShaderProgram(shader->programIndex) : nullptr;
    if (program == nullptr || name == nullptr)
        return -1;
    // A leading underscore in the shader is optional for the caller: _Speed is found as "_Speed"
    // or as "Speed". The result is a position in uniforms, which a rebuild fills in the same
    // order. While the programs are released the table is empty and the answer is -1.
    for (size_t i = 0; i < program->uniforms.size(); i++) {
        const std::string& uniform = program->uniforms[i].name;
        if (uniform == name ||
            (uniform.size() > 1 && uniform[0] == '_' && uniform.compare(1, std::string::npos, name) == 0))
            return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t GR_D3D_FindProgramSampler(const ShaderProgram* program, const char* name)
{
    if (program == nullptr || name == nullptr)
        return -1;
    static const std::string PREFIX = "sampler__";
    // The prefix counts only at the start of the name, so sampler__mask is found as "mask" too.
    // The result is the sampler's slot, not its place in the table.
    for (const ShaderProgramSampler& sampler : program->samplers)
        if (sampler.name == name ||
            (sampler.name.rfind(PREFIX, 0) == 0 && sampler.name.compare(PREFIX.size(), std::string::npos, name) == 0))
            return static_cast<int32_t>(sampler.slot);
    return -1;
}

int32_t GR_D3D_GetSamplerIndex(const CShader* shader, const char* name)
{
    return shader != nullptr ? GR_D3D_FindProgramSampler(GR_D3D_GetShaderProgram(shader->programIndex), name) : -1;
}

void GR_D3D_BindConstantBuffers(ShaderProgram* program)
{
    host::GpuDevice* device = GR_D3D_GetDevice();
    if (program == nullptr || device == nullptr)
        return;
    for (ShaderProgramConstantBuffer& cb : program->constantBuffers) {
        // The whole shadow is sent at once, however many uniforms changed. A buffer the device
        // never made stays dirty.
        if (cb.dirty && cb.buffer != 0) {
            device->UpdateBuffer(cb.buffer, 0, cb.shadow.data(), static_cast<uint32_t>(cb.shadow.size()));
            cb.dirty = false;
        }
        // Bound even when nothing was uploaded, because another program may have used the slot
        // since.
        device->SetConstantBuffer(cb.stage == 1 ? host::GpuStage::Pixel : host::GpuStage::Vertex, cb.slot, cb.buffer);
    }
}

uint32_t GR_D3D_GetProgramInputLayout(ShaderProgram* program, uint32_t format)
{
    if (program == nullptr)
        return 0;
    return GR_D3D_GetInputLayout(format, program->layouts, program->inputs.data(),
                                 static_cast<uint32_t>(program->inputs.size()), program->vertexShader);
}

uint32_t GR_D3D_GetInputLayout(uint32_t format, InputLayoutCache& cache, const ShaderProgramInput* inputs,
                               uint32_t inputCount, uint32_t vertexShader)
{
    // Repeated draws with one format end here without a search. The key is the format alone, so a
    // cache must serve a single vertex shader and its inputs.
    if (cache.last >= 0 && cache.entries[static_cast<size_t>(cache.last)].first == format)
        return cache.entries[static_cast<size_t>(cache.last)].second;
    for (size_t i = 0; i < cache.entries.size(); i++)
        if (cache.entries[i].first == format) {
            cache.last = static_cast<int32_t>(i);
            return cache.entries[i].second;
        }
    std::vector<host::GpuInputElement> elements;
    const VertexFormat* custom =
        (format & VERTEX_FORMAT_CUSTOM_BIT) != 0 ? VertexFormat_Find(static_cast<int32_t>(format)) : nullptr;
    // The shader's inputs lead and the format is searched for each. An input the format does not
    // supply is left out, and the device then decides whether the layout will do.
    for (uint32_t i = 0; i < inputCount && i < SHADER_MAX_INPUTS; i++) {
        const ShaderProgramInput& input = inputs[i];
        const char* semantic = VertexFormat_UsageName(input.semanticId);
        if (custom != nullptr) {
            for (const VertexInputElement& e : custom->inputElements)
                if (e.usage == input.semanticId && e.semanticIndex == input.semanticIndex) {
                    elements.push_back({semantic, input.semanticIndex, GR_D3D_ElementFormat(e.type), e.offset});
                    break;
                }
        } else {
            host::GpuElementFormat type;
            uint32_t offset = 0;
            if (BuiltInElement(format, input.semanticId, type, offset))
                elements.push_back({semantic, input.semanticIndex, type, offset});
        }
    }
    uint32_t layout = 0;
    host::GpuDevice* device = GR_D3D_GetDevice();
    if (!elements.empty() && device != nullptr) {
        layout = device->CreateInputLayout(elements.data(), static_cast<uint32_t>(elements.size()), vertexShader);
        if (layout == 0)
            DebugConsole.Output(
                "Could not generate input layout (is there a mismatch between your shader and vertex format?)\n");
    }
    // A refused layout is stored as 0 as well, so the message above comes once per format and not
    // at each draw.
    cache.entries.emplace_back(format, layout);
    return layout;
}

void GR_D3D_ReleaseShaderPrograms()
{
    host::GpuDevice* device = GR_D3D_GetDevice();
    for (auto& program : g_Programs) {
        if (device != nullptr) {
            for (uint32_t shader : {program->vertexShader, program->pixelShader})
                if (shader != 0)
                    device->ReleaseProgram(shader);
            for (ShaderProgramConstantBuffer& cb : program->constantBuffers)
                if (cb.buffer != 0)
                    device->ReleaseBuffer(cb.buffer);
        }
        // Zeroed with or without a device; the 0 marks the program for
        // GR_D3D_RecreateShaderPrograms. The constant buffer entries stay, since their shadows
        // hold the uniform values.
        program->vertexShader = program->pixelShader = 0;
        for (ShaderProgramConstantBuffer& cb : program->constantBuffers)
            cb.buffer = 0;
        program->samplers.clear();
        program->uniforms.clear();
        program->inputs.clear();
        ReleaseLayouts(program->layouts, device);
    }
}

void GR_D3D_RecreateShaderPrograms()
{
    host::GpuDevice* device = GR_D3D_GetDevice();
    for (auto& program : g_Programs) {
        if (program->vertexShader != 0)
            continue; // still on the device
        int32_t failure = 0;
        std::string error;
        // A program the device refuses keeps vertexShader at 0, so a later call tries it again.
        if (!MakeDeviceShaders(*program, device, failure, error))
            continue;
        MakeDeviceBuffers(*program, device);
        BuildTables(*program);
    }
}

host::GpuElementFormat GR_D3D_ElementFormat(uint32_t type)
{
    // Types 1 to 4 are that many floats and 6 is four bytes read as whole numbers. Other values, 5
    // among them, are four bytes scaled to the range 0 to 1, so that 255 reads as 1.0.
    switch (type) {
    case 1:
        return host::GpuElementFormat::Float1;
    case 2:
        return host::GpuElementFormat::Float2;
    case 3:
        return host::GpuElementFormat::Float3;
    case 4:
        return host::GpuElementFormat::Float4;
    case 6:
        return host::GpuElementFormat::UInt8x4;
    default:
        return host::GpuElementFormat::UNorm8x4;
    }
}
