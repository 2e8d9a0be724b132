/*
 * Turns a one-line expression into a registered script built-in. Each macro pastes its expression
 * into a lambda without captures and passes that to Function_Add, so the expression runs at each
 * script call, not at registration, and can use args and globals but not local variables of the
 * registering function. ArgI and ArgF are the usual way to convert arguments inside it. In the
 * guarded macros the expression sits under the g_AudioDisabled test, so its side effects are
 * skipped along with the result. An expression with a top-level comma needs its own parentheses,
 * or the preprocessor splits it into further macro arguments.
 */
#pragma once
// What the audio built-in files share: the registration of the plain built-ins, which read their
// arguments, call one audio operation and write its result, and return at once without a result
// when the game runs with "-noaudio".

#include "Files/Base/StartFlags.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"

// Reads one argument as a 32-bit integer, such as an id, a count or a flag. The index is
// zero-based and unchecked: it must be below the count the built-in is registered with, as in
// audio_sound_gain, registered with 3 and reading 0 to 2. A built-in that reads beyond its
// registered count goes through AUDIO_NUMBER_READING, which pads the list first. The inline
// keyword lets several source files include this definition without a clash at link time.
inline int32_t ArgI(const RValue* args, int index)
{
    return KKGetInt32(args, index);
}

// Narrows the script's number to the float in which gains, pitches and coordinates are passed on.
// A float keeps whole numbers exact up to 16777216; 16777217 becomes 16777216. Ids and masks
// therefore go through ArgI, where that rounding does not occur. The index rule is the same as
// there.
inline float ArgF(const RValue* args, int index)
{
    return static_cast<float>(KKGetReal(args, index));
}

// A built-in that writes the number of the expression.
#define AUDIO_NUMBER(name, count, expression)                                                                          \
    Function_Add(                                                                                                      \
        name,                                                                                                          \
        [](RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {                                            \
            (void)args;                                                                                                \
            if (!g_AudioDisabled)                                                                                      \
                RValue_SetNumber(result, static_cast<double>(expression));                                             \
        },                                                                                                             \
        count)
// The same for a built-in registered with fewer arguments than it reads: a shorter list is padded
// to `reads` undefined values.
#define AUDIO_NUMBER_READING(name, count, reads, expression)                                                           \
    Function_Add(                                                                                                      \
        name,                                                                                                          \
        [](RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {                            \
            Function_Invoke(                                                                                           \
                [](RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {                                    \
                    if (!g_AudioDisabled)                                                                              \
                        RValue_SetNumber(result, static_cast<double>(expression));                                     \
                },                                                                                                     \
                reads, result, self, other, argc, args);                                                               \
        },                                                                                                             \
        count)
// The same without the "-noaudio" guard.
#define AUDIO_NUMBER_NO_GUARD(name, count, expression)                                                                 \
    Function_Add(                                                                                                      \
        name,                                                                                                          \
        [](RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {                                            \
            (void)args;                                                                                                \
            RValue_SetNumber(result, static_cast<double>(expression));                                                 \
        },                                                                                                             \
        count)
// A built-in that writes the text of the expression.
#define AUDIO_STRING(name, count, expression)                                                                          \
    Function_Add(                                                                                                      \
        name,                                                                                                          \
        [](RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {                                            \
            if (!g_AudioDisabled)                                                                                      \
                KKSetString(result, expression);                                                                       \
        },                                                                                                             \
        count)
// A built-in that writes no result.
#define AUDIO_ACTION(name, count, statement)                                                                           \
    Function_Add(                                                                                                      \
        name,                                                                                                          \
        [](RValue*, CInstance*, CInstance*, int32_t, RValue* args) {                                                   \
            (void)args;                                                                                                \
            if (!g_AudioDisabled)                                                                                      \
                statement;                                                                                             \
        },                                                                                                             \
        count)

// Called near the end of InitSoundFunctions, so a caller of that function gets the emitter,
// listener and master gain built-ins without a call of its own.
void InitSoundPositionalFunctions();
// Called last in InitSoundFunctions, after the positional ones. A new built-in for buffers,
// queues, streams, recording or sync groups belongs in its body, where the macros above register
// it under its script name.
void InitSoundRunTimeFunctions();
