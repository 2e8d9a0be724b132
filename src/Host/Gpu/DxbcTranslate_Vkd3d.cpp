// Shader translation on vkd3d-shader and spirv-cross, in the shader module.
#include "Host/Gpu/DxbcTranslate.h"

#include <spirv_cross/spirv_cross_c.h>
#include <vkd3d/vkd3d_shader.h>

#include <vector>

namespace host {
namespace {

constexpr unsigned int SLOT_COUNT = 8; // constant buffers, textures and samplers per stage

// Strips newlines and spaces from the end only, so "bad token \n" becomes "bad token". Null text
// gives an empty string.
std::string Trimmed(const char* text)
{
    std::string out = text != nullptr ? text : "";
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

// Declares bindings for the registers the device serves, then compiles the DXBC bytes to SPIR-V.
// On failure spirv is left untouched and error gets the result code, plus the compiler's messages
// if there are some.
bool ToSpirv(const void* code, size_t size, GpuStage stage, std::vector<uint32_t>& spirv, std::string& error)
{
    std::vector<vkd3d_shader_resource_binding> bindings;
    for (unsigned int slot = 0; slot < SLOT_COUNT; slot++) {
        // One struct serves all three entries of a slot, as push_back copies it; the eight slots
        // give 24 entries.
        vkd3d_shader_resource_binding binding{};
        binding.type = VKD3D_SHADER_DESCRIPTOR_TYPE_CBV;
        binding.register_index = slot;
        binding.shader_visibility = VKD3D_SHADER_VISIBILITY_ALL;
        binding.flags = VKD3D_SHADER_BINDING_FLAG_BUFFER;
        binding.binding = {0, GpuUniformBlockBinding(stage, slot), 1};
        bindings.push_back(binding);
        binding.type = VKD3D_SHADER_DESCRIPTOR_TYPE_SRV;
        binding.flags = VKD3D_SHADER_BINDING_FLAG_IMAGE;
        binding.binding = {0, slot, 1};
        bindings.push_back(binding);
        // The sampler keeps the texture's binding number set just above; ToGlsl later numbers the
        // combined samplers by their images.
        binding.type = VKD3D_SHADER_DESCRIPTOR_TYPE_SAMPLER;
        binding.flags = VKD3D_SHADER_BINDING_FLAG_BUFFER | VKD3D_SHADER_BINDING_FLAG_IMAGE;
        bindings.push_back(binding);
    }
    vkd3d_shader_interface_info interface {
    };
    interface.type = VKD3D_SHADER_STRUCTURE_TYPE_INTERFACE_INFO;
    // The interface holds a bare pointer into bindings, so nothing may be added to the vector
    // between here and the compile.
    interface.bindings = bindings.data();
    interface.binding_count = static_cast<unsigned int>(bindings.size());
    vkd3d_shader_spirv_target_info target{};
    target.type = VKD3D_SHADER_STRUCTURE_TYPE_SPIRV_TARGET_INFO;
    target.next = &interface;
    target.environment = VKD3D_SHADER_SPIRV_ENVIRONMENT_OPENGL_4_5;
    vkd3d_shader_compile_info info{};
    info.type = VKD3D_SHADER_STRUCTURE_TYPE_COMPILE_INFO;
    info.next = &target;
    info.source = {code, size};
    info.source_type = VKD3D_SHADER_SOURCE_DXBC_TPF;
    info.target_type = VKD3D_SHADER_TARGET_SPIRV_BINARY;
    info.log_level = VKD3D_SHADER_LOG_ERROR;
    vkd3d_shader_code out{};
    char* messages = nullptr;
    const int result = vkd3d_shader_compile(&info, &out, &messages);
    if (result < 0) {
        error = "translation to SPIR-V failed (" + std::to_string(result) + ")";
        if (messages != nullptr && messages[0] != '\0')
            error += ": " + Trimmed(messages);
    } else {
        const auto* words = static_cast<const uint32_t*>(out.code);
        // out.size counts bytes and SPIR-V is a stream of 32-bit words: 20 bytes give 5 words.
        // They are copied because out is freed below.
        spirv.assign(words, words + out.size / 4);
    }
    vkd3d_shader_free_messages(messages);
    vkd3d_shader_free_shader_code(&out);
    return result >= 0;
}

// userData points at the message string in ToGlsl; a later error replaces an earlier one.
void ReportSpirvCrossError(void* userData, const char* message)
{
    *static_cast<std::string*>(userData) = Trimmed(message);
}

bool ToGlsl(const std::vector<uint32_t>& spirv, std::string& glsl, std::string& error)
{
    spvc_context context = nullptr;
    if (spvc_context_create(&context) != SPVC_SUCCESS) {
        error = "no SPIR-V translator";
        return false;
    }
    std::string message;
    spvc_context_set_error_callback(context, ReportSpirvCrossError, &message);
    spvc_parsed_ir ir = nullptr;
    spvc_compiler compiler = nullptr;
    spvc_compiler_options options = nullptr;
    const char* text = nullptr;
    // The chain stops at the first failure. The compiler takes ownership of the parsed IR, so ir
    // must not be used afterwards.
    bool ok = spvc_context_parse_spirv(context, spirv.data(), spirv.size(), &ir) == SPVC_SUCCESS &&
              spvc_context_create_compiler(context, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP,
                                           &compiler) == SPVC_SUCCESS &&
              spvc_compiler_create_compiler_options(compiler, &options) == SPVC_SUCCESS;
    if (ok) {
        spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 450);
        spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
        spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_VULKAN_SEMANTICS, SPVC_FALSE);
        // The device compiles each stage as a separable program and joins them in a pipeline, so
        // inputs and outputs have to match by location.
        spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_SEPARATE_SHADER_OBJECTS, SPVC_TRUE);
        ok = spvc_compiler_install_compiler_options(compiler, options) == SPVC_SUCCESS;
    }
    if (ok) {
        // The SPIR-V keeps images and samplers apart; GLSL samples through combined ones, each on its
        // image's unit, where the device binds the texture and that stage's sampler object.
        ok = spvc_compiler_build_combined_image_samplers(compiler) == SPVC_SUCCESS;
        const spvc_combined_image_sampler* pairs = nullptr;
        size_t count = 0;
        if (ok && spvc_compiler_get_combined_image_samplers(compiler, &pairs, &count) == SPVC_SUCCESS)
            for (size_t i = 0; i < count; i++) {
                // A texture at register 2 puts its combined sampler on unit 2, whatever the
                // sampler register. Two samplers used with one texture give two combined samplers
                // on the same unit.
                unsigned unit = spvc_compiler_get_decoration(compiler, pairs[i].image_id, SpvDecorationBinding);
                spvc_compiler_set_decoration(compiler, pairs[i].combined_id, SpvDecorationBinding, unit);
            }
    }
    ok = ok && spvc_compiler_compile(compiler, &text) == SPVC_SUCCESS;
    if (ok)
        glsl = text;
    else
        error = "translation to GLSL failed" + (message.empty() ? std::string() : ": " + message);
    // The context owns the IR, the compiler, the options and the GLSL text, so it goes only after
    // glsl has its copy.
    spvc_context_destroy(context);
    return ok;
}

bool Translate(const void* code, size_t size, GpuStage stage, std::string& glsl, std::string& error)
{
    std::vector<uint32_t> spirv;
    // GLSL is attempted only from SPIR-V that compiled, so error holds the reason of the step that
    // failed.
    return ToSpirv(code, size, stage, spirv, error) && ToGlsl(spirv, glsl, error);
}

const ShaderModule kModule = {Translate};
} // namespace
} // namespace host

// C linkage and default visibility keep the plain name in the module's export table, where the
// loader looks it up by string.
extern "C" __attribute__((visibility("default"))) const host::ShaderModule* ZorvaneShaderModule()
{
    return &host::kModule;
}
