/*
 * Binds the particle script names to the engine's ParticleType_, ParticleSystem_, ParticleEmitter_
 * and Effect_ calls. Each built-in is a lambda without captures that reads its arguments by
 * position, passes them on in the same order and, where there is an answer, writes it to the
 * result as a number. Ids go through as the script gave them, so what an unknown id does is
 * decided by the function called. Nothing is stored here; Particles_RegisterFunctions runs the
 * five Register helpers once to fill the function table.
 */
#include "Files/Function/Function_Particle.h"

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Particle/Particle_Draw.h"
#include "Files/Particle/Particle_Effects.h"
#include "Files/Particle/Particle_Layers.h"
#include "Files/Particle/Particle_System.h"
#include "Files/Particle/Particle_Type.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Function/Function_Layer.h"

#include <string>

namespace {
// Arguments: I integers, F single-precision reals, B flags.
int32_t I(RValue* args, int index)
{
    return KKGetInt32(args, index);
}
float F(RValue* args, int index)
{
    return KKGetFloat(args, index);
}
bool B(RValue* args, int index)
{
    return KKGetBool(args, index);
}
// Ids, counts and the 1 or 0 of the exists queries all go out through here as doubles, whatever
// type the engine call returned.
void Number(RValue* result, double value)
{
    RValue_SetNumber(result, value);
}

// The layer that argument 0 names (its id, or a text naming it) in the target room, or null.
CLayer* LayerArgument(RValue* args, int index)
{
    // The index picks the argument: part_system_create_layer passes 0, part_system_layer passes 1.
    // The target room is asked for on each call, so the layer is looked for in whichever room is
    // the target at that moment.
    return Layer_FromArgument(CLayerManager::GetTargetRoom(), args, index);
}

// A built-in as a lambda; most use only some of the arguments.
#define ZV_PART_FN(name)                                                                                               \
    []([[maybe_unused]] RValue * result, CInstance*, CInstance*, [[maybe_unused]] int32_t argc,                        \
       [[maybe_unused]] RValue * args)

// The number that ends each registration is one more than the highest argument index its lambda
// reads: part_type_orientation reads 0 to 5 and is registered with 6. Change both together when an
// argument is added.
void RegisterTypes()
{
    // The word given to the macro, here create, does not appear in its expansion. It only labels
    // the lambda, so the same word can be used again for another built-in.
    Function_Add(
        "part_type_create", ZV_PART_FN(create) { Number(result, ParticleType_Create()); }, 0);
    Function_Add(
        "part_type_destroy", ZV_PART_FN(destroy) { ParticleType_Destroy(I(args, 0)); }, 1);
    Function_Add(
        "part_type_exists", ZV_PART_FN(exists) { Number(result, ParticleType_Exists(I(args, 0)) ? 1 : 0); }, 1);
    Function_Add(
        "part_type_clear", ZV_PART_FN(clear) { ParticleType_Clear(I(args, 0)); }, 1);
    Function_Add(
        "part_type_shape", ZV_PART_FN(shape) { ParticleType_Shape(I(args, 0), I(args, 1)); }, 2);
    Function_Add(
        "part_type_sprite",
        ZV_PART_FN(sprite) { ParticleType_Sprite(I(args, 0), I(args, 1), B(args, 2), B(args, 3), B(args, 4)); }, 5);
    Function_Add(
        "part_type_size",
        ZV_PART_FN(size) { ParticleType_Size(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }, 5);
    Function_Add(
        "part_type_scale", ZV_PART_FN(scale) { ParticleType_Scale(I(args, 0), F(args, 1), F(args, 2)); }, 3);
    Function_Add(
        "part_type_life", ZV_PART_FN(life) { ParticleType_Life(I(args, 0), I(args, 1), I(args, 2)); }, 3);
    Function_Add(
        "part_type_step", ZV_PART_FN(step) { ParticleType_Step(I(args, 0), I(args, 1), I(args, 2)); }, 3);
    Function_Add(
        "part_type_death", ZV_PART_FN(death) { ParticleType_Death(I(args, 0), I(args, 1), I(args, 2)); }, 3);
    Function_Add(
        "part_type_speed",
        ZV_PART_FN(speed) { ParticleType_Speed(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }, 5);
    Function_Add(
        "part_type_direction",
        ZV_PART_FN(direction) { ParticleType_Direction(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); },
        5);
    // Takes the same four reals as the speed and direction setters plus a flag in argument 5,
    // hence 6 arguments instead of 5.
    Function_Add(
        "part_type_orientation",
        ZV_PART_FN(orientation) {
            ParticleType_Orientation(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), B(args, 5));
        },
        6);
    Function_Add(
        "part_type_gravity", ZV_PART_FN(gravity) { ParticleType_Gravity(I(args, 0), F(args, 1), F(args, 2)); }, 3);
}

// The colour setters, registered under the "color" spelling first and then "colour".
void RegisterColours()
{
    // The six colour setters are kept in variables so that both spellings register the very same
    // function and cannot drift apart.
    const BuiltinFunction mix = ZV_PART_FN(mix)
    {
        ParticleType_ColourMix(I(args, 0), I(args, 1), I(args, 2));
    };
    const BuiltinFunction rgb = ZV_PART_FN(rgb)
    {
        ParticleType_ColourRGB(I(args, 0), I(args, 1), I(args, 2), I(args, 3), I(args, 4), I(args, 5), I(args, 6));
    };
    const BuiltinFunction hsv = ZV_PART_FN(hsv)
    {
        ParticleType_ColourHSV(I(args, 0), I(args, 1), I(args, 2), I(args, 3), I(args, 4), I(args, 5), I(args, 6));
    };
    const BuiltinFunction one = ZV_PART_FN(one)
    {
        ParticleType_Colour1(I(args, 0), I(args, 1));
    };
    const BuiltinFunction two = ZV_PART_FN(two)
    {
        ParticleType_Colour2(I(args, 0), I(args, 1), I(args, 2));
    };
    const BuiltinFunction three = ZV_PART_FN(three)
    {
        ParticleType_Colour3(I(args, 0), I(args, 1), I(args, 2), I(args, 3));
    };
    // Two passes of six registrations: the first gives part_type_color_mix to part_type_color3,
    // the second part_type_colour_mix to part_type_colour3. Each full name is a temporary string,
    // so its pointer is good only while that Function_Add call runs.
    for (const char* spelling : {"color", "colour"}) {
        const std::string prefix = std::string("part_type_") + spelling;
        Function_Add((prefix + "_mix").c_str(), mix, 3);
        Function_Add((prefix + "_rgb").c_str(), rgb, 7);
        Function_Add((prefix + "_hsv").c_str(), hsv, 7);
        Function_Add((prefix + "1").c_str(), one, 2);
        Function_Add((prefix + "2").c_str(), two, 3);
        Function_Add((prefix + "3").c_str(), three, 4);
    }
    // The alpha and blend names have no second spelling, so they stay outside the loop and are
    // registered once.
    Function_Add(
        "part_type_alpha1", ZV_PART_FN(alpha1) { ParticleType_Alpha1(I(args, 0), F(args, 1)); }, 2);
    Function_Add(
        "part_type_alpha2", ZV_PART_FN(alpha2) { ParticleType_Alpha2(I(args, 0), F(args, 1), F(args, 2)); }, 3);
    Function_Add(
        "part_type_alpha3", ZV_PART_FN(alpha3) { ParticleType_Alpha3(I(args, 0), F(args, 1), F(args, 2), F(args, 3)); },
        4);
    Function_Add(
        "part_type_blend", ZV_PART_FN(blend) { ParticleType_Blend(I(args, 0), B(args, 1)); }, 2);
}

// Registers eleven system built-ins in every game and three more that work with room layers. The
// layer group has to stay last, because the check in front of it leaves the function.
void RegisterSystems()
{
    // The -1 stands where part_system_create_layer passes a layer id, and true stands where it
    // passes its persistent flag. A system made this way therefore has no layer and is persistent.
    Function_Add(
        "part_system_create", ZV_PART_FN(create) { Number(result, ParticleSystem_Create(-1, true)); }, 0);
    Function_Add(
        "part_system_destroy", ZV_PART_FN(destroy) { ParticleSystem_Destroy(I(args, 0)); }, 1);
    Function_Add(
        "part_system_exists", ZV_PART_FN(exists) { Number(result, ParticleSystem_Exists(I(args, 0)) ? 1 : 0); }, 1);
    Function_Add(
        "part_system_clear", ZV_PART_FN(clear) { ParticleSystem_Clear(I(args, 0), true); }, 1);
    Function_Add(
        "part_system_draw_order", ZV_PART_FN(order) { ParticleSystem_DrawOrder(I(args, 0), B(args, 1)); }, 2);
    Function_Add(
        "part_system_depth", ZV_PART_FN(depth) { ParticleSystem_Depth(I(args, 0), F(args, 1)); }, 2);
    Function_Add(
        "part_system_position", ZV_PART_FN(position) { ParticleSystem_Position(I(args, 0), F(args, 1), F(args, 2)); },
        3);
    Function_Add(
        "part_system_automatic_update", ZV_PART_FN(update) { ParticleSystem_AutomaticUpdate(I(args, 0), B(args, 1)); },
        2);
    Function_Add(
        "part_system_automatic_draw", ZV_PART_FN(draw) { ParticleSystem_AutomaticDraw(I(args, 0), B(args, 1)); }, 2);
    Function_Add(
        "part_system_update", ZV_PART_FN(update) { ParticleSystem_Update(I(args, 0)); }, 1);
    Function_Add(
        "part_system_drawit", ZV_PART_FN(drawit) { ParticleSystem_Draw(I(args, 0)); }, 1);
    // Without room layers the three names below are not registered at all. A built-in that must
    // exist in every game belongs above this line.
    if (!ParticleLayers_Enabled())
        return;
    Function_Add(
        "part_system_create_layer",
        ZV_PART_FN(createLayer) {
            const CLayer* layer = LayerArgument(args, 0);
            // argc is tested first so that argument 1 is read only when the script gave it; a call
            // with the layer alone makes a system that is not persistent.
            const bool persistent = argc > 1 && B(args, 1);
            // When the layer is not found no system is created and the script gets -1.
            Number(result, layer != nullptr ? ParticleSystem_Create(layer->m_id, persistent) : -1);
        },
        2);
    Function_Add(
        "part_system_get_layer", ZV_PART_FN(getLayer) { Number(result, ParticleSystem_GetLayer(I(args, 0))); }, 1);
    Function_Add(
        "part_system_layer",
        ZV_PART_FN(layer) {
            // The system is argument 0 and the layer argument 1, the reverse of what
            // part_system_create_layer might suggest. If the layer is not found, the system is
            // left where it is.
            if (const CLayer* layer = LayerArgument(args, 1))
                ParticleSystem_SetLayer(I(args, 0), layer->m_id);
            // The answer is -1 whether or not the system was moved, so a script has to ask
            // part_system_get_layer to learn the outcome.
            Number(result, -1);
        },
        2);
}

// An emitter is addressed by two ids, its system in argument 0 and the emitter itself in argument
// 1. Only part_emitter_create and part_emitter_destroy_all take the system alone.
void RegisterParticlesAndEmitters()
{
    Function_Add(
        "part_particles_create",
        ZV_PART_FN(create) {
            ParticleSystem_CreateParticles(I(args, 0), F(args, 1), F(args, 2), I(args, 3), I(args, 4));
        },
        5);
    // One function serves both spellings. It differs from part_particles_create by the colour in
    // argument 5, which is why it is registered with 6 arguments.
    const BuiltinFunction createColour = ZV_PART_FN(createColour)
    {
        ParticleSystem_CreateParticlesColour(I(args, 0), F(args, 1), F(args, 2), I(args, 3), I(args, 4), I(args, 5));
    };
    Function_Add("part_particles_create_color", createColour, 6);
    Function_Add("part_particles_create_colour", createColour, 6);
    Function_Add(
        "part_particles_clear", ZV_PART_FN(clear) { ParticleSystem_ClearParticles(I(args, 0)); }, 1);
    Function_Add(
        "part_particles_count", ZV_PART_FN(count) { Number(result, ParticleSystem_ParticleCount(I(args, 0))); }, 1);
    Function_Add(
        "part_emitter_create", ZV_PART_FN(create) { Number(result, ParticleEmitter_Create(I(args, 0))); }, 1);
    Function_Add(
        "part_emitter_destroy", ZV_PART_FN(destroy) { ParticleEmitter_Destroy(I(args, 0), I(args, 1)); }, 2);
    Function_Add(
        "part_emitter_destroy_all", ZV_PART_FN(destroyAll) { ParticleEmitter_DestroyAll(I(args, 0)); }, 1);
    Function_Add(
        "part_emitter_exists",
        ZV_PART_FN(exists) { Number(result, ParticleEmitter_Exists(I(args, 0), I(args, 1)) ? 1 : 0); }, 2);
    Function_Add(
        "part_emitter_clear", ZV_PART_FN(clear) { ParticleEmitter_Clear(I(args, 0), I(args, 1)); }, 2);
    // Arguments 2 to 5 are read as reals and 6 and 7 as integers; the order must match
    // ParticleEmitter_Region, since swapped numbers would still compile.
    Function_Add(
        "part_emitter_region",
        ZV_PART_FN(region) {
            ParticleEmitter_Region(I(args, 0), I(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), I(args, 6),
                                   I(args, 7));
        },
        8);
    Function_Add(
        "part_emitter_burst",
        ZV_PART_FN(burst) { ParticleEmitter_Burst(I(args, 0), I(args, 1), I(args, 2), I(args, 3)); }, 4);
    Function_Add(
        "part_emitter_stream",
        ZV_PART_FN(stream) { ParticleEmitter_Stream(I(args, 0), I(args, 1), I(args, 2), I(args, 3)); }, 4);
}

// The effect built-ins take no system id. Below and above share Effect_Create and differ only in
// its first argument, true for below and false for above; the script's own arguments follow
// unchanged.
void RegisterEffects()
{
    Function_Add(
        "effect_create_below",
        ZV_PART_FN(below) { Effect_Create(true, I(args, 0), F(args, 1), F(args, 2), I(args, 3), I(args, 4)); }, 5);
    Function_Add(
        "effect_create_above",
        ZV_PART_FN(above) { Effect_Create(false, I(args, 0), F(args, 1), F(args, 2), I(args, 3), I(args, 4)); }, 5);
    Function_Add(
        "effect_clear", ZV_PART_FN(clear) { Effect_Clear(); }, 0);
}
#undef ZV_PART_FN
} // namespace

// The helpers add 15, 16, 14, 13 and 3 names, 61 in all. Whether room layers are enabled is asked
// once, during RegisterSystems, so that must be settled before this call.
void Particles_RegisterFunctions()
{
    RegisterTypes();
    RegisterColours();
    RegisterSystems();
    RegisterParticlesAndEmitters();
    RegisterEffects();
}
