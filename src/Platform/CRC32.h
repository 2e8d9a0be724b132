#pragma once
// Table-driven CRC-32 (reflected polynomial 0xEDB88320) over bytes, texts and integers. The
// running value starts at 0xFFFFFFFF and, unlike the common zlib form, is not inverted at the end.

#include <cstdint>

// Builds the table unless it is built; every CRC function below also builds it on first use.
void CRC32_Init();

uint32_t CRC32_Buffer(const void* bytes, int32_t length);
uint32_t CRC32_String(const char* text);
uint32_t CRC32_BufferContinue(const void* bytes, int32_t length, uint32_t running);
uint32_t CRC32_StringContinue(const char* text, uint32_t running);
uint32_t CRC32_Int32(uint32_t value);
uint32_t CRC32_Int64(uint64_t value);

// True when every table entry equals the value its rule gives.
bool CRC32_CheckTable();
