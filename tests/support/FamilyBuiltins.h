#pragma once
// The built-ins a family registers, in registration order with their argument counts: one list that
// the family's registration test pins whole and the topic tests take their names from.

#include "support/BuiltinHarness.h"

#include <initializer_list>

// Sprite drawing, shapes, text drawing, surface drawing, primitives, draw state, colours, display,
// font queries, skeleton frame queries, texture queries, sprite information, text measurement,
// skeletons, surfaces and the window, each in its rows' order.
const RegisteredBuiltins& GraphicsFamilyBuiltins();
// Sprites, paths, objects, rooms, fonts, time lines, scripts, assets and tags, effects and texture
// groups, as newer games have them.
const RegisteredBuiltins& ResourceFamilyBuiltins();
// Keyboard state, window focus, the system queries, device input, addresses, analytics, mouse
// buttons and cloud saves.
const RegisteredBuiltins& OSFamilyBuiltins();
// Binary and text files, files and directories by name, file search, file names, parameters and
// the environment, ini files, JSON, zip archives and CSV (the HTTP built-ins have their own family).
const RegisteredBuiltins& FileFamilyBuiltins();

// The rows whose names begin with one of the prefixes, in their order.
RegisteredBuiltins BuiltinsStartingWith(const RegisteredBuiltins& rows, std::initializer_list<const char*> prefixes);

// Each row's name is registered, with the row's argument count.
void ExpectRegisteredWithTheirCounts(const RegisteredBuiltins& rows);
// The same, and each name is registered after the one of the row before it.
void ExpectRegisteredInOrderWithTheirCounts(const RegisteredBuiltins& rows);
