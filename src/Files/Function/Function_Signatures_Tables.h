/*
 * Declares one function per group of built-ins, each returning a read-only view of that group's
 * signatures; a view owns no rows, so the table behind it must outlive the caller's use, and a new
 * group needs its declaration here.
 */
#pragma once
// The signature tables of each group of families, joined by Function_Signatures.

#include "Files/Function/Function_Signatures.h"

std::span<const BuiltinSignature> Signatures_Drawing();
std::span<const BuiltinSignature> Signatures_Instances();
std::span<const BuiltinSignature> Signatures_Input();
std::span<const BuiltinSignature> Signatures_Audio();
std::span<const BuiltinSignature> Signatures_Files();
std::span<const BuiltinSignature> Signatures_DataStructures();
std::span<const BuiltinSignature> Signatures_Maths();
std::span<const BuiltinSignature> Signatures_Strings();
std::span<const BuiltinSignature> Signatures_Rooms();
std::span<const BuiltinSignature> Signatures_Graphics();
std::span<const BuiltinSignature> Signatures_World();
std::span<const BuiltinSignature> Signatures_System();
std::span<const BuiltinSignature> Signatures_PlatformStubs();
