/*
 * Describes a vertex and a pixel stage as assembly text with matching signatures and constant
 * buffer layouts, and turns such a description into a reflection blob. ShaderFixtureBlob first
 * assembles the description, then passes both the description and the container on. Register
 * numbers in the text and byte offsets in the layouts are written separately, so a change to one
 * needs the same change in the other.
 */
#include "support/ShaderFixtures.h"

#include <stdexcept>

DxbcShaderDesc ShaderFixtureVertex(bool transposedMatrices)
{
    DxbcShaderDesc desc;
    desc.assembly = "vs_4_0\n"
                    "dcl_constantbuffer cb0[20]\n"
                    "dcl_input v0.xyz\n"
                    "dcl_input v1.xyzw\n"
                    "dcl_input v2.xy\n"
                    "dcl_output_siv o0.xyzw position\n"
                    "dcl_output o1.xyzw\n"
                    "dcl_output o2.xy\n"
                    "dcl_temps 1\n";
    // The fifth matrix starts at register 16, four registers for each one before it. Here each
    // output component is a dot product with one register, which needs a full position with w set
    // to 1. The other branch adds up the registers scaled by x, y and z, and adds cb0[19] unscaled
    // because w is taken as 1.
    if (transposedMatrices)
        desc.assembly += "mov r0.xyz, v0.xyz\n"
                         "mov r0.w, l(1.0)\n"
                         "dp4 o0.x, r0.xyzw, cb0[16].xyzw\n"
                         "dp4 o0.y, r0.xyzw, cb0[17].xyzw\n"
                         "dp4 o0.z, r0.xyzw, cb0[18].xyzw\n"
                         "dp4 o0.w, r0.xyzw, cb0[19].xyzw\n";
    else
        desc.assembly += "mul r0.xyzw, v0.xxxx, cb0[16].xyzw\n"
                         "mad r0.xyzw, v0.yyyy, cb0[17].xyzw, r0.xyzw\n"
                         "mad r0.xyzw, v0.zzzz, cb0[18].xyzw, r0.xyzw\n"
                         "add o0.xyzw, r0.xyzw, cb0[19].xyzw\n";
    desc.assembly += "mov o1.xyzw, v1.xyzw\n"
                     "mov o2.xy, v2.xyxx\n"
                     "ret\n";
    desc.inputs = {{"POSITION", 0, 0, 0, 0x7}, {"COLOR", 0, 0, 1, 0xF}, {"TEXCOORD", 0, 0, 2, 0x3}};
    desc.outputs = {{"SV_POSITION", 0, 1, 0, 0xF}, {"COLOR", 0, 0, 1, 0xF}, {"TEXCOORD", 0, 0, 2, 0x3}};
    DxbcConstantBuffer cb{"VSConstants", 0, 320, {}};
    // 320 bytes are five matrices of 64, the 20 registers declared as cb0[20]. The matrix class
    // follows the same flag as the arithmetic above, so the two agree.
    cb.variables.push_back({"zv_Matrices", 0, 320, static_cast<uint16_t>(transposedMatrices ? 3 : 2), 3, 4, 4, 5});
    desc.constantBuffers.push_back(cb);
    return desc;
}

DxbcShaderDesc ShaderFixturePixel()
{
    DxbcShaderDesc desc;
    // The matrix product goes to r1 because every step of it still reads r0; only afterwards is
    // r0.x reused for the integer. The scale touches rgb alone, while the last add reaches alpha
    // too: u_iAdd of 2 adds 0.5 to all four components.
    desc.assembly = "ps_4_0\n"
                    "dcl_constantbuffer cb0[6]\n"
                    "dcl_sampler s0\n"
                    "dcl_resource_texture2d t0\n"
                    "dcl_input_ps linear v1.xyzw\n"
                    "dcl_input_ps linear v2.xy\n"
                    "dcl_output o0.xyzw\n"
                    "dcl_temps 2\n"
                    "sample r0.xyzw, v2.xyxx, t0.xyzw, s0\n"
                    "mul r0.xyzw, r0.xyzw, v1.xyzw\n"
                    "mul r0.xyzw, r0.xyzw, cb0[0].xyzw\n"
                    "mul r1.xyzw, r0.xxxx, cb0[2].xyzw\n"
                    "mad r1.xyzw, r0.yyyy, cb0[3].xyzw, r1.xyzw\n"
                    "mad r1.xyzw, r0.zzzz, cb0[4].xyzw, r1.xyzw\n"
                    "mad r1.xyzw, r0.wwww, cb0[5].xyzw, r1.xyzw\n"
                    "mul r1.xyz, r1.xyzx, cb0[1].xxxx\n"
                    "itof r0.x, cb0[1].yyyy\n"
                    "mul r0.x, r0.xxxx, l(0.25)\n"
                    "add o0.xyzw, r1.xyzw, r0.xxxx\n"
                    "ret\n";
    // These rows repeat the vertex stage's outputs in order, position included though the code
    // does not read it, so that colour stays in v1 and texture coordinates in v2.
    desc.inputs = {{"SV_POSITION", 0, 1, 0, 0xF}, {"COLOR", 0, 0, 1, 0xF}, {"TEXCOORD", 0, 0, 2, 0x3}};
    desc.outputs = {{"SV_TARGET", 0, 0, 0, 0xF}};
    DxbcConstantBuffer cb{"PSConstants", 0, 96, {}};
    // An offset divided by 16 gives the register: u_fScale at 16 is cb0[1].x, u_iAdd at 20 is
    // cb0[1].y, and u_mColour at 32 fills cb0[2] to cb0[5].
    cb.variables.push_back({"u_vTint", 0, 16, 1, 3, 1, 4, 0});
    cb.variables.push_back({"u_fScale", 16, 4, 0, 3, 1, 1, 0});
    cb.variables.push_back({"u_iAdd", 20, 4, 0, 2, 1, 1, 0});
    cb.variables.push_back({"u_mColour", 32, 64, 2, 3, 4, 4, 0});
    desc.constantBuffers.push_back(cb);
    desc.samplers.emplace_back("zv_BaseTexture", 0);
    return desc;
}

std::vector<uint8_t> ShaderFixtureBlob(const DxbcShaderDesc& desc)
{
    std::string error;
    std::vector<uint8_t> container = DxbcBuild(desc, error);
    // An empty container is the sign of failure; throwing here carries the assembler's message to
    // the test.
    if (container.empty())
        throw std::runtime_error("shader fixture does not assemble: " + error);
    return DxbcReflectionBlob(desc, container);
}
