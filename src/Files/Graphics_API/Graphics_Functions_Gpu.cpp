/*
 * Implements the script functions that read and change render and sampler states, all of them
 * through the shared render state manager. Simple states are rows in constexpr tables: templates
 * turn each row into a function of its own and gather names, functions and argument counts into
 * arrays, which the three span getters at the end hand out for registration. States that need
 * several values or keys, such as blending, colour mask and fog, have handwritten functions. The
 * whole state can also be written to a ds_map and applied from one, using the manager's key names.
 */
#include "Files/Graphics_API/Graphics_Functions_Gpu.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Array_Build.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Graphics_API/Graphics_Support_States.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Files/Support/Support_Data_Structures_Tables.h"

#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

namespace {
// Bounds the setters that write all stages, the stage check of the _ext functions and the numbered
// names that F_GpuGetState builds.
constexpr uint32_t SAMPLER_STAGES = RS_SAMPLERS;

// Render-state getters of one key: 1/0 for the switches, else the value.
struct RenderGetter {
    const char* name;
    uint32_t key;
    // True turns any nonzero state into 1; false returns the stored number unchanged.
    bool boolean;
    const char* message;
};

// A new row is enough to add a getter, since the functions and the registration array are
// generated from this table. The keys must match those the setters write: 6, 7, 34 and 35, for
// example, are also written by the blend mode functions below.
constexpr RenderGetter RENDER_GETTERS[] = {
    {"gpu_get_blendenable", 12, true, "gpu_get_blendenable() - shouldn't take any arguments"},
    {"gpu_get_ztestenable", 1, true, "gpu_get_ztestenable() - shouldn't take any arguments"},
    {"gpu_get_zwriteenable", 4, true, "gpu_get_zwriteenable() - shouldn't take any arguments"},
    {"gpu_get_zfunc", 9, false, "gpu_get_zfunc() - shouldn't take any arguments"},
    {"gpu_get_cullmode", 8, false, "gpu_get_cullmode() - shouldn't take any arguments"},
    {"gpu_get_alphatestenable", 5, true, "gpu_get_alphatestenable() - shouldn't take any arguments"},
    {"gpu_get_alphatestref", 10, false, "gpu_get_alphatestref() - shouldn't take any arguments"},
    {"gpu_get_blendmode_src", 6, false, "gpu_get_blendmode_src() - shouldn't take any arguments"},
    {"gpu_get_blendmode_dest", 7, false, "gpu_get_blendmode_dest() - shouldn't take any arguments"},
    {"gpu_get_blendmode_srcalpha", 34, false, "gpu_get_blendmode_srcalpha() - shouldn't take any arguments"},
    {"gpu_get_blendmode_destalpha", 35, false, "gpu_get_blendmode_destalpha() - shouldn't take any arguments"},
};

// Render-state setters of one key, taking one argument read as an integer or a switch.
struct RenderSetter {
    const char* name;
    uint32_t key;
    // True reads the argument as a switch and stores 0 or 1; false stores the integer as it was
    // passed.
    bool boolean;
    const char* message;
};

constexpr RenderSetter RENDER_SETTERS[] = {
    {"gpu_set_blendenable", 12, false,
     "gpu_set_blendenable() - wrong number of parameters (takes a single true\ffalse parameter)"},
    {"gpu_set_ztestenable", 1, false,
     "gpu_set_ztestenable() - wrong number of parameters (takes a single true\ffalse parameter)"},
    {"gpu_set_zwriteenable", 4, true,
     "gpu_set_zwriteenable() - wrong number of parameters (takes a single true\ffalse parameter)"},
    {"gpu_set_zfunc", 9, false, "gpu_set_zfunc() - should be passed a single parameter"},
    {"gpu_set_cullmode", 8, false, "gpu_set_cullmode() - should be passed a single parameter"},
    {"gpu_set_alphatestenable", 5, true,
     "gpu_set_alphatestenable() - wrong number of parameters (takes a single true\ffalse parameter)"},
    {"gpu_set_alphatestref", 10, false,
     "gpu_set_alphatestref() - wrong number of parameters (takes a single alpha value (0-255) parameter)"},
};

// How a sampler field reads and writes: the filter and repeat switches, integers, and floats kept as
// their bits.
enum class SamplerValue { Filter, Repeat, Integer, Float };

struct SamplerAccess {
    // Each name array holds up to two script names for the same function; a null second name is
    // skipped when the rows are built.
    const char* getters[2];
    const char* extGetters[2];
    const char* setters[2];
    const char* extSetters[2];
    // The sampler state index. For Filter and Repeat it is the first of two neighbouring fields
    // that are written together.
    uint32_t field;
    SamplerValue value;
    // What the getters return when the argument count is wrong: 0 for the filter and repeat
    // switches, -1 for the other fields.
    double refused;
    const char* getMessage;
    const char* extGetMessage;
    const char* setMessage;
    const char* extSetMessage;
};

// The row position becomes the template argument of the four functions for that field. Filter
// covers fields 0 and 1 and Repeat covers 2 and 3, which is why the field numbers jump from 0 to 2
// to 4 before running on singly.
constexpr SamplerAccess SAMPLER_ACCESS[] = {
    {{"gpu_get_texfilter", "gpu_get_tex_filter"},
     {"gpu_get_texfilter_ext", "gpu_get_tex_filter_ext"},
     {"gpu_set_texfilter", "gpu_set_tex_filter"},
     {"gpu_set_texfilter_ext", "gpu_set_tex_filter_ext"},
     0,
     SamplerValue::Filter,
     0.0,
     "gpu_get_texfilter() - shouldn't take any arguments",
     "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index",
     "gpu_set_texfilter() - should be passed a single parameter",
     "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)"},
    {{"gpu_get_texrepeat", "gpu_get_tex_repeat"},
     {"gpu_get_texrepeat_ext", "gpu_get_tex_repeat_ext"},
     {"gpu_set_texrepeat", "gpu_set_tex_repeat"},
     {"gpu_set_texrepeat_ext", "gpu_set_tex_repeat_ext"},
     2,
     SamplerValue::Repeat,
     0.0,
     "gpu_get_texrepeat() - shouldn't take any arguments",
     "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index",
     "gpu_set_texrepeat() - should be passed a single parameter",
     "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)"},
    {{"gpu_get_tex_mip_filter", nullptr},
     {"gpu_get_tex_mip_filter_ext", nullptr},
     {"gpu_set_tex_mip_filter", nullptr},
     {"gpu_set_tex_mip_filter_ext", nullptr},
     4,
     SamplerValue::Integer,
     -1.0,
     "gpu_get_texmipfilter() - shouldn't take any arguments",
     "gpu_get_texmipfilter_ext() - incorrect number of parameters, should take stage index",
     "gpu_set_texmipfilter() - should be passed a single parameter",
     "gpu_set_texmipfilter_ext() - incorrect number of parameters, should be (stage,filter)"},
    {{"gpu_get_tex_min_mip", nullptr},
     {"gpu_get_tex_min_mip_ext", nullptr},
     {"gpu_set_tex_min_mip", nullptr},
     {"gpu_set_tex_min_mip_ext", nullptr},
     5,
     SamplerValue::Float,
     -1.0,
     "gpu_get_texminmip() - shouldn't take any parameters",
     "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index",
     "gpu_set_texminmip() - should be passed a single parameter",
     "gpu_set_texminmip_ext() - incorrect number of parameters, should be (stage,minmip)"},
    {{"gpu_get_tex_max_mip", nullptr},
     {"gpu_get_tex_max_mip_ext", nullptr},
     {"gpu_set_tex_max_mip", nullptr},
     {"gpu_set_tex_max_mip_ext", nullptr},
     6,
     SamplerValue::Float,
     -1.0,
     "gpu_get_texmaxmip() - shouldn't take any parameters",
     "gpu_get_texmaxmip_ext() - should take stage index",
     "gpu_set_texmaxmip() - should be passed a single parameter",
     "gpu_set_texmaxmip_ext() - incorrect number of parameters, should be (stage,maxmip)"},
    {{"gpu_get_tex_mip_bias", nullptr},
     {"gpu_get_tex_mip_bias_ext", nullptr},
     {"gpu_set_tex_mip_bias", nullptr},
     {"gpu_set_tex_mip_bias_ext", nullptr},
     7,
     SamplerValue::Float,
     -1.0,
     "gpu_get_texmipbias() - shouldn't take any parameters",
     "gpu_get_texmipbias_ext() - incorrect number of parameters, should take stage index",
     "gpu_set_texmipbias() - should be passed a single parameter",
     "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)"},
    {{"gpu_get_tex_max_aniso", nullptr},
     {"gpu_get_tex_max_aniso_ext", nullptr},
     {"gpu_set_tex_max_aniso", nullptr},
     {"gpu_set_tex_max_aniso_ext", nullptr},
     8,
     SamplerValue::Integer,
     -1.0,
     "gpu_get_texmaxaniso() - shouldn't take any parameters",
     "gpu_get_texmaxaniso_ext() - should take stage index",
     "gpu_set_texmaxaniso() - should be passed a single parameter",
     "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)"},
    {{"gpu_get_tex_mip_enable", nullptr},
     {"gpu_get_tex_mip_enable_ext", nullptr},
     {"gpu_set_tex_mip_enable", nullptr},
     {"gpu_set_tex_mip_enable_ext", nullptr},
     9,
     SamplerValue::Integer,
     -1.0,
     "gpu_get_texmipenable() - shouldn't take any parameters",
     "gpu_get_texmipenable_ext() - should take stage index",
     "gpu_set_texmipenable() - should be passed a single parameter",
     "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,mipenable)"},
};

// Marks the one integer field whose argument is range checked in SamplerArgument.
constexpr uint32_t MAX_ANISO_FIELD = 8;

RenderStateManager& States()
{
    return g_RenderStateManager;
}

// The row index is a template argument because a built-in receives only the script's arguments and
// could not tell which row it was called for. The result is set to 0 first, so a refused call
// still returns a number.
template <int I> void F_RenderGet(RValue* result, CInstance*, CInstance*, int32_t argc, RValue*)
{
    constexpr const RenderGetter& getter = RENDER_GETTERS[I];
    RValue_SetNumber(result, 0.0);
    if (argc != 0) {
        KKErrorText(getter.message);
        return;
    }
    const uint32_t value = States().GetRenderState(getter.key);
    RValue_SetNumber(result, getter.boolean ? (value != 0 ? 1.0 : 0.0) : static_cast<double>(value));
}

// Returns -1 in every case, on success as well as on a wrong argument count, so the result says
// nothing about whether the state was set.
template <int I> void F_RenderSet(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    constexpr const RenderSetter& setter = RENDER_SETTERS[I];
    RValue_SetNumber(result, -1.0);
    if (argc != 1) {
        KKErrorText(setter.message);
        return;
    }
    // A negative integer wraps to its unsigned form here, so -1 is passed on as 4294967295.
    const uint32_t value = setter.boolean ? (KKGetBool(args, 0) ? 1u : 0u) : static_cast<uint32_t>(KKGetInt32(args, 0));
    States().SetRenderState(setter.key, value);
}

// Undoes the encoding done by SamplerArgument, so that a getter returns what a script passed to
// the setter. The two switches must be changed together.
double SamplerResult(SamplerValue kind, uint32_t value)
{
    switch (kind) {
    case SamplerValue::Filter:
        // Only 1 counts as linear filtering; any other stored value reads as off.
        return value == 1 ? 1.0 : 0.0;
    case SamplerValue::Repeat:
        // Repeat is stored inverted: 0 means repeating, so a stored 0 reads as 1 and anything else
        // as 0.
        return value == 0 ? 1.0 : 0.0;
    case SamplerValue::Float:
        // The state holds the float's bits, so 0x3F800000 reads as 1.0 and not as 1065353216.
        return std::bit_cast<float>(value);
    case SamplerValue::Integer:
        break;
    }
    return value;
}

// Reads stage 0 to stand for all stages, which is right after the plain setter, since that writes
// every stage. A value set by the _ext setter on another stage does not show here.
template <int I> void F_SamplerGet(RValue* result, CInstance*, CInstance*, int32_t argc, RValue*)
{
    constexpr const SamplerAccess& access = SAMPLER_ACCESS[I];
    if (argc != 0) {
        RValue_SetNumber(result, access.refused);
        KKErrorText(access.getMessage);
        return;
    }
    RValue_SetNumber(result, SamplerResult(access.value, States().GetSamplerState(0, access.field)));
}

template <int I> void F_SamplerGetExt(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    constexpr const SamplerAccess& access = SAMPLER_ACCESS[I];
    if (argc != 1) {
        RValue_SetNumber(result, access.refused);
        KKErrorText(access.extGetMessage);
        return;
    }
    // The cast turns a negative stage into a very large number, so the single comparison below
    // rejects both ends of the range.
    const auto stage = static_cast<uint32_t>(KKGetInt32(args, 0));
    if (stage < SAMPLER_STAGES)
        RValue_SetNumber(result, SamplerResult(access.value, States().GetSamplerState(stage, access.field)));
}

// The sampler value of the setter's argument; false (and nothing to set) for a maximum anisotropy
// outside 1 to 16, which the debug console is told of.
bool SamplerArgument(const SamplerAccess& access, const RValue* arg, uint32_t* out)
{
    // The argument is always read at index 0, because callers pass the address of the value
    // itself: the first argument for the plain setter and the second for the _ext one.
    switch (access.value) {
    case SamplerValue::Filter:
        *out = KKGetBool(arg, 0) ? 1 : 0;
        return true;
    // Inverted to match the stored form: true becomes 0 and false becomes 1.
    case SamplerValue::Repeat:
        *out = KKGetBool(arg, 0) ? 0 : 1;
        return true;
    case SamplerValue::Float:
        *out = std::bit_cast<uint32_t>(KKGetFloat(arg, 0));
        return true;
    case SamplerValue::Integer:
        break;
    }
    const int32_t value = KKGetInt32(arg, 0);
    // Integer also serves the mip filter and mip enable fields, so the field is tested as well and
    // the limit of 1 to 16 does not touch those.
    if (access.field == MAX_ANISO_FIELD && (value < 1 || value > 16)) {
        DebugConsole.Output("gpu_set_tex_max_aniso() - value must be between 1 and 16\n");
        return false;
    }
    *out = static_cast<uint32_t>(value);
    return true;
}

// The fields a setter writes: filter and repeat set both of their pair.
void SetSamplerFields(const SamplerAccess& access, uint32_t stage, uint32_t value)
{
    // For filter and repeat the getters read this first field alone, and the write below keeps its
    // neighbour equal to it.
    States().SetSamplerState(stage, access.field, value);
    // Filter at field 0 also writes field 1, and repeat at field 2 also writes field 3. The other
    // kinds must not do this, since the next index belongs to a different setting: field 5 is the
    // minimum mip and 6 the maximum.
    if (access.value == SamplerValue::Filter || access.value == SamplerValue::Repeat)
        States().SetSamplerState(stage, access.field + 1, value);
}

template <int I> void F_SamplerSet(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    constexpr const SamplerAccess& access = SAMPLER_ACCESS[I];
    RValue_SetNumber(result, -1.0);
    if (argc != 1) {
        KKErrorText(access.setMessage);
        return;
    }
    uint32_t value = 0;
    // The value is checked once before the loop, so a refused value leaves every stage as it was.
    if (!SamplerArgument(access, &args[0], &value))
        return;
    for (uint32_t stage = 0; stage < SAMPLER_STAGES; stage++)
        SetSamplerFields(access, stage, value);
}

template <int I> void F_SamplerSetExt(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    constexpr const SamplerAccess& access = SAMPLER_ACCESS[I];
    RValue_SetNumber(result, -1.0);
    if (argc != 2) {
        KKErrorText(access.extSetMessage);
        return;
    }
    uint32_t value = 0;
    // The value is converted before the stage is looked at, so a refused anisotropy is reported
    // even when the stage is out of range too.
    if (!SamplerArgument(access, &args[1], &value))
        return;
    const auto stage = static_cast<uint32_t>(KKGetInt32(args, 0));
    // A stage outside the range is ignored without an error, and the result stays -1 as it does on
    // success.
    if (stage < SAMPLER_STAGES)
        SetSamplerFields(access, stage, value);
}

// The blend mode of four factors, -1 when it is none of the four.
double BlendMode(uint32_t src, uint32_t dest, uint32_t srcAlpha, uint32_t destAlpha)
{
    // The simple modes use the same factors for colour and alpha, so any difference between the
    // pairs rules them all out.
    if (src != srcAlpha || dest != destAlpha)
        return -1.0;
    // Source 5 with destination 6 is mode 0, with 2 it is mode 1 and with 4 mode 2; mode 3 alone
    // has source 1. Factors 5, 2, 5, 2 therefore give 1, while 5, 2, 5, 6 have already given -1
    // above.
    if (src == 5 && dest == 6)
        return 0.0;
    if (src == 5 && dest == 2)
        return 1.0;
    if (src == 5 && dest == 4)
        return 2.0;
    if (src == 1 && dest == 4)
        return 3.0;
    return -1.0;
}

// The values of a setter that takes either count arguments or one array of them: null (with the
// error raised) when neither fits. exactCount: the array must hold exactly count values, else at
// least count.
const RValue* SpreadArguments(int32_t argc, const RValue* args, int32_t count, bool exactCount,
                              const char* countMessage, const char* arrayMessage)
{
    // The callers pass a count of 2 or 4, so a single argument can only mean the array form.
    if (argc == count)
        return args;
    if (argc != 1) {
        KKErrorText(countMessage);
        return nullptr;
    }
    RefDynamicArrayOfRValue* array = RValue_Kind(args[0]) == KIND_ARRAY ? args[0].pArray : nullptr;
    // The null test must stay first, since the length is read through the pointer. Without
    // exactCount a longer array is accepted and its extra values are ignored: three values given
    // where two are wanted use the first two.
    if (array == nullptr || array->GetLength() < count || (exactCount && array->GetLength() != count)) {
        KKErrorText(arrayMessage);
        return nullptr;
    }
    // The pointer leads into the script's array and is not a copy, so the caller must finish
    // reading before that array can change or be freed.
    return array->GetItem(0);
}

// The shared key table holds the render keys first and the sampler keys straight after them; this
// half has RS_RENDER_KEY_COUNT entries.
const RenderStateKey* RenderKeys()
{
    return g_RenderStateKeys;
}

const RenderStateKey* SamplerKeys()
{
    return g_RenderStateKeys + RS_RENDER_KEY_COUNT;
}

// Kind 1 marks a state that holds a float's bits; other kinds are read as unsigned integers.
// StateValue is the reverse, so a value taken out by gpu_get_state can be put back by
// gpu_set_state.
double StateNumber(const RenderStateKey& key, uint32_t value)
{
    return key.kind == 1 ? double(std::bit_cast<float>(value)) : double(value);
}

uint32_t StateValue(const RenderStateKey& key, const RValue* value)
{
    // The ranges are tested before any cast because converting a double that does not fit the
    // integer type is undefined in C++. 4278190335 is kept as it is, -1 goes through int32 and
    // becomes 4294967295, and a number outside both ranges, or NaN, becomes 0.
    const double number = RValue_ToReal(value);
    if (key.kind == 1)
        return std::bit_cast<uint32_t>(static_cast<float>(number));
    // Unsigned values such as colours come back as numbers above the int32 range.
    return number >= 0.0 && number <= 4294967295.0   ? static_cast<uint32_t>(number)
           : number < 0.0 && number >= -2147483648.0 ? static_cast<uint32_t>(static_cast<int32_t>(number))
                                                     : 0u;
}

// The stage number after a sampler name: decimal digits only; false for anything else.
bool ParseStage(const char* text, uint32_t* stage)
{
    // A bare sampler name without a stage is refused, so it cannot be taken for stage 0.
    if (*text == '\0')
        return false;
    uint32_t value = 0;
    for (; *text != '\0'; text++) {
        // The size test runs before the multiplication: the largest value that can go on is 1000,
        // which gives at most 10009, so a long run of digits cannot overflow. For "12" the value
        // goes from 1 to 12.
        if (*text < '0' || *text > '9' || value > 1000)
            return false;
        value = value * 10 + static_cast<uint32_t>(*text - '0');
    }
    *stage = value;
    return true;
}

// Applies one map entry to the state it names. Entries whose key is not a string, or whose name
// matches no state, are passed over without an error, so a map may hold other data as well.
void SetStateEntry(const DsMapEntry& entry)
{
    if (RValue_Kind(entry.key) != KIND_STRING || entry.key.pRefString == nullptr)
        return;
    const char* name = entry.key.pRefString->m_pText;
    if (name == nullptr)
        return;
    for (uint32_t i = 0; i < RS_RENDER_KEY_COUNT; i++) {
        const RenderStateKey& key = RenderKeys()[i];
        // Render names must match in full, and they are tried before the sampler names.
        if (std::strcmp(name, key.name) == 0) {
            States().SetRenderState(key.index, StateValue(key, &entry.value));
            return;
        }
    }
    for (uint32_t i = 0; i < RS_SAMPLER_KEY_COUNT; i++) {
        const RenderStateKey& key = SamplerKeys()[i];
        const size_t length = std::strlen(key.name);
        uint32_t stage = 0;
        // Sampler entries are named as F_GpuGetState writes them, the key name followed directly
        // by the stage number. Everything after the prefix must be digits, so a longer name that
        // merely begins with this one fails here and the search goes on to the next key.
        if (std::strncmp(name, key.name, length) == 0 && ParseStage(name + length, &stage)) {
            States().SetSamplerState(stage, key.index, StateValue(key, &entry.value));
            return;
        }
    }
}

// Expands to one array row per table row, pairing the script name with the function instance made
// for the same index and an argument count of 1.
template <int... I> constexpr auto RenderSetterRows(std::integer_sequence<int, I...>)
{
    return std::array<GpuStateBuiltin, sizeof...(I)>{{{RENDER_SETTERS[I].name, F_RenderSet<I>, 1}...}};
}

template <int... I> constexpr auto RenderGetterRows(std::integer_sequence<int, I...>)
{
    return std::array<GpuStateBuiltin, sizeof...(I)>{{{RENDER_GETTERS[I].name, F_RenderGet<I>, 0}...}};
}

constexpr size_t NamedCount(const char* const (&names)[2])
{
    return (names[0] != nullptr ? 1 : 0) + (names[1] != nullptr ? 1 : 0);
}

// Gives the array its size at compile time and must count exactly the names that AppendSamplerRows
// adds. The first two table rows have eight names each and the other six have four, which makes
// 40.
constexpr size_t SamplerNameCount(const SamplerAccess& access)
{
    return NamedCount(access.setters) + NamedCount(access.extSetters) + NamedCount(access.getters) +
           NamedCount(access.extGetters);
}

template <size_t N>
constexpr void AppendNamed(std::array<GpuStateBuiltin, N>& rows, size_t& next, const char* const (&names)[2],
                           BuiltinFunction function, int32_t argumentCount)
{
    // The position is shared by all calls through the reference, so a skipped null name leaves no
    // gap in the rows.
    for (const char* name : names)
        if (name != nullptr)
            rows[next++] = {name, function, argumentCount};
}

// Each sampler field's setters and getters, with the second name of a row on the same function.
template <int I, size_t N> constexpr void AppendSamplerRows(std::array<GpuStateBuiltin, N>& rows, size_t& next)
{
    constexpr const SamplerAccess& access = SAMPLER_ACCESS[I];
    AppendNamed(rows, next, access.setters, F_SamplerSet<I>, 1);
    AppendNamed(rows, next, access.extSetters, F_SamplerSetExt<I>, 2);
    AppendNamed(rows, next, access.getters, F_SamplerGet<I>, 0);
    AppendNamed(rows, next, access.extGetters, F_SamplerGetExt<I>, 1);
}

// The first fold adds up the name counts to size the array; the second, over the comma operator,
// runs from left to right and so fills it in table order. As this is evaluated at compile time,
// writing past the end would stop the build.
template <int... I> constexpr auto SamplerRows(std::integer_sequence<int, I...>)
{
    std::array<GpuStateBuiltin, (SamplerNameCount(SAMPLER_ACCESS[I]) + ...)> rows{};
    size_t next = 0;
    (AppendSamplerRows<I>(rows, next), ...);
    return rows;
}

// These arrays have static storage, so the spans returned at the end of the file stay valid for as
// long as the program runs.
constexpr auto RENDER_SETTER_ROWS = RenderSetterRows(std::make_integer_sequence<int, std::size(RENDER_SETTERS)>());
constexpr auto RENDER_GETTER_ROWS = RenderGetterRows(std::make_integer_sequence<int, std::size(RENDER_GETTERS)>());
constexpr auto SAMPLER_ROWS = SamplerRows(std::make_integer_sequence<int, std::size(SAMPLER_ACCESS)>());
} // namespace

void F_GpuSetBlendmode(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    RValue_SetNumber(result, -1.0);
    if (argc != 1) {
        KKError("gpu_set_blendmode() - should be passed a single parameter");
        return;
    }
    States().SetBlendMode(KKGetInt32(args, 0));
    // State 33 is set to 1 only by the setter with separate alpha factors; this one and
    // gpu_set_blendmode_ext put it back to 0, or an earlier separate setting would remain in
    // force.
    States().SetRenderState(33, 0);
}

void F_GpuSetBlendmodeExt(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    RValue_SetNumber(result, -1.0);
    // Takes two arguments or an array with at least two values, whereas the four-value setters
    // below insist on an array of exactly four.
    const RValue* values =
        SpreadArguments(argc, args, 2, false, "gpu_set_blendmode_ext() - should be passed two parameters",
                        "gpu_set_blendmode_ext() - invalid array (must be 2 values)");
    if (values == nullptr)
        return;
    const auto src = static_cast<uint32_t>(KKGetInt32(values, 0));
    const auto dest = static_cast<uint32_t>(KKGetInt32(values, 1));
    States().SetRenderState(6, src);
    // The alpha factors follow the colour factors, which also lets gpu_get_blendmode recognise the
    // result: factors 5 and 6 give equal pairs and read back as mode 0.
    States().SetRenderState(34, src);
    States().SetRenderState(7, dest);
    States().SetRenderState(35, dest);
    States().SetRenderState(33, 0);
}

void F_GpuSetBlendmodeExtSepalpha(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    RValue_SetNumber(result, -1.0);
    const RValue* values =
        SpreadArguments(argc, args, 4, true, "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters",
                        "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)");
    if (values == nullptr)
        return;
    // The keys stand in the order of the script's arguments: colour source, colour destination,
    // alpha source, alpha destination.
    const uint32_t keys[4] = {6, 7, 34, 35};
    for (int i = 0; i < 4; i++)
        States().SetRenderState(keys[i], static_cast<uint32_t>(KKGetInt32(values, i)));
    States().SetRenderState(33, 1);
}

void F_GpuSetColourwriteenable(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    RValue_SetNumber(result, -1.0);
    const RValue* values =
        SpreadArguments(argc, args, 4, true, "gpu_set_colourwriteenable() - should be passed four parameters",
                        "gpu_set_colourwriteenable() - invalid array (must be 4 values)");
    if (values == nullptr)
        return;
    // Each nonzero argument sets the bit of its position, so 1, 0, 1, 1 gives 1 + 4 + 8 = 13.
    // gpu_get_colourwriteenable unpacks the bits in the same order.
    uint32_t mask = 0;
    for (int i = 0; i < 4; i++)
        if (KKGetInt32(values, i) != 0)
            mask |= 1u << i;
    States().SetRenderState(24, mask);
}

void F_GpuSetFog(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    RValue_SetNumber(result, -1.0);
    const RValue* values = SpreadArguments(
        argc, args, 4, true, "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))",
        "gpu_set_fog() - invalid array (must be 4 values)");
    if (values == nullptr)
        return;
    const int32_t enable = KKGetInt32(values, 0);
    States().SetRenderState(13, static_cast<uint32_t>(enable));
    // Switching fog off leaves the stored colour and distances alone, although all four values
    // must still be passed.
    if (enable == 0)
        return;
    // Only the low 24 bits of the colour are used and the top byte is forced to 255, so 0x0000FF
    // is stored as 0xFF0000FF.
    States().SetRenderState(15, (static_cast<uint32_t>(KKGetInt32(values, 1)) & 0xFFFFFF) | 0xFF000000u);
    // The start and end distances are floats, kept as their bits because the manager's states are
    // 32-bit integers.
    States().SetRenderState(17, std::bit_cast<uint32_t>(KKGetFloat(values, 2)));
    States().SetRenderState(18, std::bit_cast<uint32_t>(KKGetFloat(values, 3)));
}

void F_GpuGetBlendmode(RValue* result, CInstance*, CInstance*, int32_t argc, RValue*)
{
    RValue_SetNumber(result, -1.0);
    if (argc != 0) {
        KKError("gpu_get_blendmode() - shouldn't take any arguments");
        return;
    }
    // Replaces the -1 set above, though BlendMode also gives -1 when the factors fit none of the
    // simple modes.
    RValue_SetNumber(result, BlendMode(States().GetRenderState(6), States().GetRenderState(7),
                                       States().GetRenderState(34), States().GetRenderState(35)));
}

void F_GpuGetBlendmodeExt(RValue* result, CInstance*, CInstance*, int32_t argc, RValue*)
{
    if (argc != 0) {
        RValue_SetNumber(result, -1.0);
        KKError("gpu_get_blendmode_ext() - shouldn't take any arguments");
        return;
    }
    // The array is made only after the argument check; a refused call returns the number -1
    // instead. Only the colour factors are reported, so differing alpha factors need the sepalpha
    // getter.
    CreateArrayOfReals(result, 2, double(States().GetRenderState(6)), double(States().GetRenderState(7)));
}

void F_GpuGetBlendmodeExtSepalpha(RValue* result, CInstance*, CInstance*, int32_t argc, RValue*)
{
    if (argc != 0) {
        RValue_SetNumber(result, -1.0);
        KKError("gpu_get_blendmode_ext_sepalpha() - shouldn't take any arguments");
        return;
    }
    CreateArrayOfReals(result, 4, double(States().GetRenderState(6)), double(States().GetRenderState(7)),
                       double(States().GetRenderState(34)), double(States().GetRenderState(35)));
}

void F_GpuGetColourwriteenable(RValue* result, CInstance*, CInstance*, int32_t argc, RValue*)
{
    if (argc != 0) {
        RValue_SetNumber(result, 0.0);
        KKError("gpu_get_colorwriteenable_r() - shouldn't take any arguments");
        return;
    }
    // Undoes the packing in the setter: a mask of 13 gives 1, 0, 1, 1.
    const uint32_t mask = States().GetRenderState(24);
    CreateArrayOfReals(result, 4, (mask & 1) != 0 ? 1.0 : 0.0, (mask & 2) != 0 ? 1.0 : 0.0, (mask & 4) != 0 ? 1.0 : 0.0,
                       (mask & 8) != 0 ? 1.0 : 0.0);
}

void F_GpuGetFog(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    // Returns the values in the order gpu_set_fog takes them, so the array can be passed straight
    // back to it. The colour comes as the manager holds it, not cut to 24 bits; the setter masks
    // it again.
    CreateArrayOfReals(result, 4, States().GetRenderState(13) != 0 ? 1.0 : 0.0, double(States().GetRenderState(15)),
                       double(std::bit_cast<float>(States().GetRenderState(17))),
                       double(std::bit_cast<float>(States().GetRenderState(18))));
}

void F_GpuPushState(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    States().PushStates();
}

void F_GpuPopState(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    States().PopStates();
}

void F_GpuGetState(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    // Held until the function returns, covering both the creation of the map and the filling of
    // it.
    DsMutexLock lock;
    const int32_t id = CreateDsMap(0);
    CDS_Map* map = GetDsMap(id);
    // The id is returned before the map is looked up, and nothing here destroys the map, so that
    // is left to the script.
    RValue_SetNumber(result, id);
    if (map == nullptr)
        return;
    for (uint32_t i = 0; i < RS_RENDER_KEY_COUNT; i++) {
        const RenderStateKey& key = RenderKeys()[i];
        map->AddStringKey(key.name, StateNumber(key, States().GetRenderState(key.index)), nullptr);
    }
    char name[32];
    for (uint32_t i = 0; i < RS_SAMPLER_KEY_COUNT; i++) {
        const RenderStateKey& key = SamplerKeys()[i];
        for (uint32_t stage = 0; stage < SAMPLER_STAGES; stage++) {
            // Builds the name that SetStateEntry later takes apart, the key name with the stage in
            // decimal: stage 3 adds "3". The buffer holds 31 characters and the terminator, and a
            // longer name would be cut and no longer match, so key names must stay short enough.
            std::snprintf(name, sizeof name, "%s%u", key.name, stage);
            map->AddStringKey(name, StateNumber(key, States().GetSamplerState(stage, key.index)), nullptr);
        }
    }
}

void F_GpuSetState(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    RValue_SetNumber(result, -1.0);
    if (argc != 1) {
        KKError("gpu_set_state() - wrong number of arguments - should take ds_map");
        return;
    }
    // Taken before the lookup and kept through the walk, since the map and its entries are used by
    // pointer.
    DsMutexLock lock;
    const CDS_Map* map = GetDsMap(KKGetInt32(args, 0));
    if (map == nullptr) {
        KKError("gpu_set_state() - ds_map index is invalid");
        return;
    }
    // Only the states named in the map are written, so a partial map changes those and leaves the
    // rest as they are.
    for (const DsMapEntry* entry = map->FindFirst(); entry != nullptr; entry = map->NextEntry(entry))
        SetStateEntry(*entry);
}

std::span<const GpuStateBuiltin> Gpu_RenderSetters()
{
    return RENDER_SETTER_ROWS;
}

std::span<const GpuStateBuiltin> Gpu_RenderGetters()
{
    return RENDER_GETTER_ROWS;
}

std::span<const GpuStateBuiltin> Gpu_SamplerAccessors()
{
    return SAMPLER_ROWS;
}
