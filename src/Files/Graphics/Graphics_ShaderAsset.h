#pragma once
// Shader assets: the entries of the game file's "SHDR" chunk, each a named pair of compiled stages
// made into a shader program at load. An asset whose stages failed (in the shader tool, or here)
// keeps an error text that is raised when a script makes it current.

#include "Files/Graphics_API/Shader_Record.h"

#include <cstdint>

struct FormChunk;

// The "SHDR" chunk loader: frees the assets of an earlier load, reads and compiles every entry.
bool Shader_Load(const FormChunk& chunk);
bool Shader_Compile(CShader* shader);
bool Shader_Exists(int32_t index);
CShader* Shader_Get(int32_t index);
int32_t Shader_Count();
int32_t Shader_Find(const char* name);
const char* Shader_GetName(int32_t index);
// Frees every asset (the programs stay).
void Shader_Free();
// Frees the shaders and effect instances (shutdown).
void Shader_FreeAll();
