/*
 * Lets scripts draw random numbers and read or set the seed of one shared generator.
 * F_RandomSetSeed and F_Randomize test the seed lock before seeding, and later draws follow from
 * that seed, so the order of calls decides the values scripts see.
 */
#pragma once
// The random-number rows of the Math family, all drawing from the engine's one generator.

#include <cstdint>

struct RValue;
class CInstance;

void F_Random(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_RandomRange(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IRandom(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IRandomRange(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Choose(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_RandomSetSeed(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_RandomGetSeed(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Randomize(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
