#pragma once
// The language's abstract operations on values: conversion to a primitive, a number, a 32-bit
// integer, a string and a boolean; loose and strict equality, same-value and ordering.

#include <cstdint>

struct RValue;
class KKObjectBase;

// Result codes of the converting operations.
constexpr int JS_DONE = 0;
constexpr int JS_NO_CONVERSION = 1;
constexpr int JS_EXCEPTION_PENDING = 2;

// Preferred-type hints of the primitive conversion (7 and 10 count as number too).
constexpr int JS_HINT_NUMBER = 0;
constexpr int JS_HINT_STRING = 1;

// Every operation below overwrites its result value, releasing what it held.

// A primitive is copied (taking its reference); an object goes through JS_DefaultValue; any other
// kind raises "unhandled type for F_JS_ToPrimitive (%d)" and gives 1.
int F_JS_ToPrimitive(RValue* result, const RValue* value, int hint);
// The object's "valueOf" / "toString" methods in the order of the hint; 1 when neither gives a
// primitive.
int JS_DefaultValue(KKObjectBase* object, RValue* result, int hint);
// A number; a hexadecimal text outside the int32 range, or any hexadecimal text with wantInt64,
// gives an int64. Arrays, pointers and the vector kinds leave the result untouched.
int F_JS_ToNumber(RValue* result, const RValue* value, bool wantInt64);
// The number conversion, then the 32-bit integer of it, as a number.
int F_JS_ToInt32(RValue* result, const RValue* value);
int F_JS_ToUint32(RValue* result, const RValue* value);
// A string value; stays unset when the conversion fails.
int F_JS_ToString(RValue* result, const RValue* value);
bool JS_ToBoolean(const RValue* value);

// "==": *out becomes 1.0 or 0.0.
int JS_AbstractEquals(double* out, const RValue* left, const RValue* right);
// "<": result becomes the number 1.0 or 0.0, or undefined when a NaN makes the operands
// incomparable. leftFirst tells which operand is converted first.
int JS_AbstractLessThan(RValue* result, const RValue* left, const RValue* right, bool leftFirst);
bool JS_StrictEquals(const RValue* left, const RValue* right);
bool JS_SameValue(const RValue* left, const RValue* right);

// The number of a value that F_JS_ToNumber produced (number, bool, int32, int64, ref); NaN for
// anything else.
double JS_NumberOf(const RValue* value);

// The language's text of a number into a buffer of at least 64 bytes: shortest round-trip digits,
// "NaN", "Infinity", "-Infinity", "0" for either zero.
void JS_NumberToText(double d, char* buffer);
