#pragma once
// Effect descriptions: what a layer effect is (a filter drawn by a shader, or an effect made by a
// constructor script) and its parameters with their types, sizes, defaults, limits and sampler
// options. They come from the game file's "FEDS" chunk, from a global variable named after the
// effect with "_info" appended, or are made up from the effect's name, and stay for the whole run.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct FormChunk;

enum EffectKind : uint32_t { EFFECT_KIND_NONE = 0, EFFECT_KIND_FILTER = 1, EFFECT_KIND_EFFECT = 2 };
enum EffectParameterType : uint32_t {
    EFFECT_PARAMETER_NONE = 0,
    EFFECT_PARAMETER_FLOAT = 1,
    EFFECT_PARAMETER_INT = 2,
    EFFECT_PARAMETER_BOOL = 3,
    EFFECT_PARAMETER_SAMPLER = 4,
};

// One value buffer of a parameter (defaults, minimum or maximum): numbers already converted by the
// parameter's type (floats, 32-bit integers, 0 or 1), texts for samplers (sprite names).
struct EffectValues {
    std::vector<double> numbers;
    std::vector<std::string> texts;
};

struct EffectParameterInfo {
    std::optional<std::string> name, displayName;
    uint32_t type = EFFECT_PARAMETER_NONE;
    uint32_t elements = 0;
    uint32_t arraySize = 0;
    std::optional<EffectValues> defaults, minimum, maximum;
    bool repeat = false;
    bool filter = false;

    // (array size, or 1 when it is 0) x elements.
    uint32_t ValueCount() const { return (arraySize != 0 ? arraySize : 1) * elements; }
};

struct EffectInfo {
    std::optional<std::string> name, displayName;
    std::string shaderOrScriptName; // a filter's shader, an effect's constructor script
    uint32_t kind = EFFECT_KIND_NONE;
    std::vector<EffectParameterInfo> parameters;
};

// The "FEDS" chunk loader: every entry's description, registered under the entry's name.
bool FX_Load(const FormChunk& chunk);
// Fills an empty description from its JSON text; with raiseErrors a text that is no JSON raises
// "JSON parse error", else it is said on the debug console. Either way the description stays empty.
void FX_ParseEffectInfo(EffectInfo& info, const char* text, bool raiseErrors);
// The description registered under the name, made and registered first when there is none.
EffectInfo* FX_FindEffectInfo(const char* name);
// The description registered under the name, or null (no description is made).
const EffectInfo* FX_GetEffectInfo(const char* name);
