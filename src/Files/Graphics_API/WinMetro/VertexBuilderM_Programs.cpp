// The built-in programs in GLSL. Matrices arrive as 16 floats in row-major order for row vectors;
// read as column-major they are the transposes, so M x v here is the row-vector product v x M.

#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"

#include <string>

namespace {

// A macro rather than a constant, because the compiler joins only adjacent string literals, and
// each vertex program below is this head with its own inputs and main() pasted on. Emit() writes
// the outputs the pixel programs read at the same locations. Fog is linear in view depth and left
// unclamped here: with fogstart 100 and rcpfogrange 0.01, a depth of 150 gives 0.5 and a depth of
// 50 gives -0.5, which FOG_LINE later clamps to 0.
#define ZV_VERTEX_HEAD                                                                                                 \
    "#version 450\n"                                                                                                   \
    "layout(std140, binding = 0) uniform ModelViewProjectionConstantBuffer {\n"                                        \
    "    mat4 worldmat; mat4 worldviewmat; mat4 worldviewprojmat; };\n"                                                \
    "layout(std140, binding = 1) uniform MaterialConstantBuffer {\n"                                                   \
    "    uint lightingenable; uint fogenable; float fogstart; float rcpfogrange; };\n"                                 \
    "out gl_PerVertex { vec4 gl_Position; float gl_PointSize; };\n"                                                    \
    "layout(location = 0) out vec4 vColour;\n"                                                                         \
    "layout(location = 1) out vec2 vTexcoord;\n"                                                                       \
    "layout(location = 2) out float vFog;\n"                                                                           \
    "void Emit(vec3 position, vec4 colour, vec2 texcoord) {\n"                                                         \
    "    vec4 p = vec4(position, 1.0);\n"                                                                              \
    "    gl_Position = worldviewprojmat * p;\n"                                                                        \
    "    gl_PointSize = 1.0;\n"                                                                                        \
    "    vColour = colour;\n"                                                                                          \
    "    vTexcoord = texcoord;\n"                                                                                      \
    "    vFog = fogenable != 0u ? ((worldviewmat * p).z - fogstart) * rcpfogrange : 0.0;\n"                            \
    "}\n"

// This layout has no texture coordinate, so a zero one is passed to Emit(); COLOUR_PIXEL does not
// read it.
const char* const COLOUR_VERTEX = ZV_VERTEX_HEAD "layout(location = 0) in vec3 inPosition;\n"
                                                 "layout(location = 1) in vec4 inColour;\n"
                                                 "void main() { Emit(inPosition, inColour, vec2(0.0)); }\n";

// Position and colour keep the locations they have in COLOUR_VERTEX, and the texture coordinate is
// added at location 2.
const char* const TEXTURED_VERTEX = ZV_VERTEX_HEAD "layout(location = 0) in vec3 inPosition;\n"
                                                   "layout(location = 1) in vec4 inColour;\n"
                                                   "layout(location = 2) in vec2 inTexcoord;\n"
                                                   "void main() { Emit(inPosition, inColour, inTexcoord); }\n";

// The normal is declared but not used. It holds location 1 so that colour and texture coordinate
// sit at 2 and 3, the same places as in FULL_LIT_VERTEX, and one vertex layout fits both programs.
const char* const FULL_UNLIT_VERTEX = ZV_VERTEX_HEAD "layout(location = 0) in vec3 inPosition;\n"
                                                     "layout(location = 1) in vec3 inNormal;\n"
                                                     "layout(location = 2) in vec4 inColour;\n"
                                                     "layout(location = 3) in vec2 inTexcoord;\n"
                                                     "void main() { Emit(inPosition, inColour, inTexcoord); }\n";

// Directional lights shine along posdir; point lights reach up to their range, with no fall-off.
const char* const FULL_LIT_VERTEX =
    ZV_VERTEX_HEAD "struct Light { vec3 posdir; float range; vec4 diffusecol; };\n"
                   "layout(std140, binding = 2) uniform LightingConstantBuffer {\n"
                   "    vec4 ambientcol; Light m_dirlights[8]; Light m_pointlights[8]; };\n"
                   "layout(location = 0) in vec3 inPosition;\n"
                   "layout(location = 1) in vec3 inNormal;\n"
                   "layout(location = 2) in vec4 inColour;\n"
                   "layout(location = 3) in vec2 inTexcoord;\n"
                   "void main() {\n"
                   "    vec4 colour = inColour;\n"
                   "    if (lightingenable != 0u) {\n"
                   "        vec3 n = normalize(mat3(worldmat) * inNormal);\n"
                   "        vec3 p = (worldmat * vec4(inPosition, 1.0)).xyz;\n"
                   "        vec4 light = vec4(0.0);\n"
                   "        for (int i = 0; i < 8; i++) {\n"
                   "            light += max(0.0, -dot(n, m_dirlights[i].posdir)) * m_dirlights[i].diffusecol;\n"
                   "            vec3 d = p - m_pointlights[i].posdir;\n"
                   "            float len = length(d);\n"
                   "            if (len < m_pointlights[i].range && len > 0.0)\n"
                   "                light += max(0.0, -dot(n, d / len)) * m_pointlights[i].diffusecol;\n"
                   "        }\n"
                   "        colour.rgb = min(light.rgb * inColour.rgb + ambientcol.rgb, vec3(1.0));\n"
                   "    }\n"
                   "    Emit(inPosition, colour, inTexcoord);\n"
                   "}\n";

// The pixel stage's constants and inputs; Finish() follows per variant.
const char* const PIXEL_HEAD =
    "#version 450\n"
    "layout(std140, binding = 8) uniform MaterialConstantBuffer {\n"
    "    uint fogenable; float fogr; float fogg; float fogb; uint alphatestenable; float alpharef; vec2 pad; };\n"
    "layout(location = 0) in vec4 vColour;\n"
    "layout(location = 1) in vec2 vTexcoord;\n"
    "layout(location = 2) in float vFog;\n"
    "layout(location = 0) out vec4 outColour;\n";
// An alpha equal to the reference is dropped too: with alpharef 0.5, a pixel of alpha 0.5 is
// discarded and one of 0.6 is kept. The name c is the parameter of Finish(), so this line and
// FOG_LINE compile only inside that function.
const char* const ALPHA_TEST_LINE = "    if (alpharef >= c.a) discard;\n";
// Moves the colour towards the fog colour and leaves alpha alone. With vFog 0.25, a red of 0.8 and
// fogr 0.4, the result is 0.8 + 0.25 * (0.4 - 0.8) = 0.7. The clamp is needed because Emit()
// passes on values below 0 and above 1.
const char* const FOG_LINE = "    c.rgb += clamp(vFog, 0.0, 1.0) * (vec3(fogr, fogg, fogb) - c.rgb);\n";

const char* const COLOUR_PIXEL = "void main() { Finish(vColour); }\n";
// The texel is multiplied by the vertex colour before Finish(), so the alpha test judges the
// product of both alphas, not the texture's alone.
const char* const TEXTURED_PIXEL = "layout(binding = 0) uniform sampler2D simpleTexture;\n"
                                   "void main() { Finish(texture(simpleTexture, vTexcoord) * vColour); }\n";

} // namespace

// The result points at a string literal, so it stays valid for the whole run and must not be
// freed.
const char* GR_D3D_BuiltInVertexText(BuiltInProgram program)
{
    switch (program) {
    case BP_COLOUR:
        return COLOUR_VERTEX;
    case BP_TEXTURED:
        return TEXTURED_VERTEX;
    case BP_FULL_UNLIT:
        return FULL_UNLIT_VERTEX;
    // Takes the lit program and also any value without a case of its own, so the result is never
    // null.
    default:
        return FULL_LIT_VERTEX;
    }
}

// Builds the source in the order GLSL needs: the head, then Finish() with the lines the variant
// asks for, then a main() that calls it. The variant bits alone decide whether the test and the
// fog are present; the generated code does not read fogenable or alphatestenable from the constant
// buffer, so a change of either state needs another variant's program.
std::string GR_D3D_BuiltInPixelText(BuiltInProgram program, uint32_t variant)
{
    std::string text = PIXEL_HEAD;
    text += "void Finish(vec4 c) {\n";
    // The test goes before the fog. Fog changes only rgb, so the outcome of the test does not
    // depend on it.
    if ((variant & PIXEL_VARIANT_ALPHA_TEST) != 0)
        text += ALPHA_TEST_LINE;
    if ((variant & PIXEL_VARIANT_FOG) != 0)
        text += FOG_LINE;
    text += "    outColour = c;\n}\n";
    // Programs other than BP_COLOUR all sample simpleTexture, the unlit and lit full ones
    // included, so they need a texture at binding 0.
    text += program == BP_COLOUR ? COLOUR_PIXEL : TEXTURED_PIXEL;
    return text;
}
