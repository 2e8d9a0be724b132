/*
 * Turns a shader description into two binary forms: a DXBC container with four chunks and a
 * checksum, and a reflection blob that wraps a finished container. Both grow in a byte buffer
 * where name offsets are first written as zero and patched once the text's position is known.
 * Offsets inside a chunk count from that chunk's start, since each chunk is built in its own
 * buffer, while the container's chunk offsets count from the start of the file. The container has
 * to exist before the blob, which copies it in whole.
 */
#include "support/Dxbc.h"

#include <cstring>

namespace {

// Little-endian byte sink with string tables placed after the records.
struct Bytes {
    std::vector<uint8_t> data;
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; i++)
            data.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void U16(uint16_t v)
    {
        data.push_back(static_cast<uint8_t>(v));
        data.push_back(static_cast<uint8_t>(v >> 8));
    }
    // Overwrites four bytes that were already written. The position is an index, not a pointer, so
    // it stays valid when the buffer grows.
    void PatchU32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; i++)
            data[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    uint32_t Size() const { return static_cast<uint32_t>(data.size()); }
    // Returns the offset at which the zero-terminated text starts. Equal texts are not shared:
    // each call appends a new copy.
    uint32_t String(const std::string& text)
    {
        uint32_t at = Size();
        data.insert(data.end(), text.begin(), text.end());
        data.push_back(0);
        return at;
    }
    void Align4()
    {
        while (data.size() % 4 != 0)
            data.push_back(0);
    }
};

// MD5 block transform over sixteen little-endian words.
void Md5Transform(uint32_t state[4], const uint8_t block[64])
{
    static const uint32_t K[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
    static const int R[64] = {7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
                              14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
                              4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};
    uint32_t m[16];
    // The top byte is cast before its shift because a byte promotes to signed int, where 0x80 <<
    // 24 would not fit.
    for (int i = 0; i < 16; i++)
        m[i] = block[4 * i] | block[4 * i + 1] << 8 | block[4 * i + 2] << 16 |
               static_cast<uint32_t>(block[4 * i + 3]) << 24;
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; i++) {
        uint32_t f;
        int g;
        // Each group of sixteen steps has its own mixing function and visits the words in its own
        // order: for i = 17, g = (5 * 17 + 1) % 16 = 6.
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        // The old d is kept for a, which is assigned last because the sum still needs its old
        // value.
        uint32_t t = d;
        d = c;
        c = b;
        uint32_t sum = a + f + K[i] + m[g];
        // Rotates left. The amounts run from 4 to 23, so neither shift reaches 32, which would be
        // undefined.
        b = b + (sum << R[i] | sum >> (32 - R[i]));
        a = t;
    }
    // Adding to the incoming state chains the blocks, so they must be fed in order.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void PutU32(uint8_t* at, uint32_t v)
{
    std::memcpy(at, &v, 4);
}

// Writes an 8-byte header, 24 bytes for each element, then the names. With two elements the first
// name lands at 8 + 2 * 24 = 56.
Bytes Signature(const std::vector<DxbcSignatureElement>& elements, bool input)
{
    Bytes chunk;
    chunk.U32(static_cast<uint32_t>(elements.size()));
    chunk.U32(8);
    std::vector<size_t> nameFields;
    for (const DxbcSignatureElement& e : elements) {
        nameFields.push_back(chunk.Size());
        chunk.U32(0);
        chunk.U32(e.semanticIndex);
        chunk.U32(e.systemValue);
        chunk.U32(3); // 32-bit float components
        chunk.U32(e.reg);
        chunk.data.push_back(e.mask);
        chunk.data.push_back(input ? e.mask : 0);
        chunk.U16(0);
    }
    // String appends before PatchU32 starts, since arguments are evaluated first, so the patch
    // goes into the grown buffer.
    for (size_t i = 0; i < elements.size(); i++)
        chunk.PatchU32(nameFields[i], chunk.String(elements[i].semantic));
    chunk.Align4();
    return chunk;
}

// Lays out a 28-byte header, 32-byte bindings, 24-byte buffer records, then for each buffer its
// 24-byte variables and 16-byte types, and last the names. One buffer and two samplers give 1 + 2
// * 2 = 5 bindings, so the buffer records start at 28 + 5 * 32 = 188.
Bytes ResourceDefinitions(const DxbcShaderDesc& desc, bool vertex)
{
    Bytes chunk;
    const uint32_t bindCount = static_cast<uint32_t>(desc.constantBuffers.size() + 2 * desc.samplers.size());
    const uint32_t cbCount = static_cast<uint32_t>(desc.constantBuffers.size());
    chunk.U32(cbCount);
    chunk.U32(0); // cb offset
    chunk.U32(bindCount);
    chunk.U32(0);                                  // binding offset
    chunk.U32(vertex ? 0xFFFE0400u : 0xFFFF0400u); // shader model 4.0, vertex or pixel
    chunk.U32(0);
    chunk.U32(0); // creator
    // Name fields still to be patched, with their texts. A constant buffer appears twice, for its
    // binding and for its own record.
    std::vector<std::pair<size_t, std::string>> names;
    chunk.PatchU32(12, chunk.Size());
    auto binding = [&](const std::string& name, uint32_t type, uint32_t point) {
        names.emplace_back(chunk.Size(), name);
        chunk.U32(0);
        chunk.U32(type);
        chunk.U32(type == 2 ? 5 : 0);
        chunk.U32(type == 2 ? 4 : 0);
        chunk.U32(type == 2 ? 0xFFFFFFFFu : 0);
        chunk.U32(point);
        chunk.U32(1);
        chunk.U32(0);
    };
    // Each sampler takes two bindings with the same name and register; the factor of two in
    // bindCount must match this.
    for (const auto& [name, reg] : desc.samplers) {
        binding(name, 3, reg);
        binding(name, 2, reg);
    }
    for (const DxbcConstantBuffer& cb : desc.constantBuffers)
        binding(cb.name, 0, cb.slot);
    chunk.PatchU32(4, chunk.Size());
    std::vector<size_t> variableFields;
    for (const DxbcConstantBuffer& cb : desc.constantBuffers) {
        names.emplace_back(chunk.Size(), cb.name);
        chunk.U32(0);
        chunk.U32(static_cast<uint32_t>(cb.variables.size()));
        variableFields.push_back(chunk.Size());
        chunk.U32(0);
        chunk.U32(cb.size);
        chunk.U32(0);
        chunk.U32(0);
    }
    for (size_t b = 0; b < desc.constantBuffers.size(); b++) {
        chunk.PatchU32(variableFields[b], chunk.Size());
        // Types are written after all variables of the buffer so that the variable records stay
        // contiguous. Entry i belongs to variable i.
        std::vector<size_t> typeFields;
        for (const DxbcVariable& v : desc.constantBuffers[b].variables) {
            names.emplace_back(chunk.Size(), v.name);
            chunk.U32(0);
            chunk.U32(v.offset);
            chunk.U32(v.size);
            chunk.U32(2); // used
            typeFields.push_back(chunk.Size());
            chunk.U32(0);
            chunk.U32(0);
        }
        for (size_t i = 0; i < typeFields.size(); i++) {
            const DxbcVariable& v = desc.constantBuffers[b].variables[i];
            chunk.PatchU32(typeFields[i], chunk.Size());
            chunk.U16(v.typeClass);
            chunk.U16(v.type);
            chunk.U16(v.rows);
            chunk.U16(v.columns);
            chunk.U16(v.elements);
            chunk.U16(0);
            chunk.U32(0);
        }
    }
    for (const auto& [field, name] : names)
        chunk.PatchU32(field, chunk.String(name));
    chunk.Align4();
    return chunk;
}

} // namespace

// Hashes from byte 20 on, so the magic and the checksum field itself do not affect the result. The
// size must be at least 20, because the subtraction is unsigned.
void DxbcChecksum(const uint8_t* bytes, size_t size, uint32_t out[4])
{
    // MD5 over the bytes after the checksum field, padded the container's own way: the bit count
    // opens the last block and (bits >> 2) | 1 closes it.
    const uint8_t* data = bytes + 20;
    const size_t length = size - 20;
    const uint32_t bits = static_cast<uint32_t>(length * 8);
    uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    // For a length of 200, full is 192 and 8 bytes remain; bits is 1600 and the closing word (1600
    // >> 2) | 1 = 401.
    size_t full = length / 64 * 64;
    for (size_t at = 0; at < full; at += 64)
        Md5Transform(state, data + at);
    const size_t rest = length - full;
    uint8_t block[64] = {};
    // A single last block must hold the bit count, the rest, the 0x80 marker and the closing word:
    // 4 + rest + 1 + 4 <= 64, so rest is at most 55. From 56 on, the data and marker get a block
    // of their own.
    if (rest >= 56) {
        std::memcpy(block, data + full, rest);
        block[rest] = 0x80;
        Md5Transform(state, block);
        std::memset(block, 0, 64);
        PutU32(block, bits);
        PutU32(block + 60, (bits >> 2) | 1);
    } else {
        PutU32(block, bits);
        std::memcpy(block + 4, data + full, rest);
        block[4 + rest] = 0x80;
        PutU32(block + 60, (bits >> 2) | 1);
    }
    Md5Transform(state, block);
    std::memcpy(out, state, 16);
}

// Returns an empty vector when the assembly fails; error is handed to DxbcAssemble for the reason.
std::vector<uint8_t> DxbcBuild(const DxbcShaderDesc& desc, std::string& error)
{
    std::vector<uint32_t> tokens;
    if (!DxbcAssemble(desc.assembly, tokens, error))
        return {};
    // The high half of the first token is the program type; whatever is not 1 is described as a
    // pixel shader.
    const bool vertex = (tokens[0] >> 16) == 1;
    Bytes program;
    for (uint32_t token : tokens)
        program.U32(token);
    const std::pair<const char*, Bytes> chunks[] = {{"RDEF", ResourceDefinitions(desc, vertex)},
                                                    {"ISGN", Signature(desc.inputs, true)},
                                                    {"OSGN", Signature(desc.outputs, false)},
                                                    {"SHEX", program}};
    const uint32_t count = 4;
    Bytes file;
    file.data = {'D', 'X', 'B', 'C'};
    // Sixteen zero bytes hold the checksum's place. The total size then sits at 24 and the chunk
    // offsets start at 32, which puts the first chunk at 32 + 4 * 4 = 48.
    file.data.resize(20, 0);
    file.U32(1);
    file.U32(0); // total size
    file.U32(count);
    std::vector<size_t> offsetFields;
    for (uint32_t i = 0; i < count; i++) {
        offsetFields.push_back(file.Size());
        file.U32(0);
    }
    for (uint32_t i = 0; i < count; i++) {
        file.PatchU32(offsetFields[i], file.Size());
        file.data.insert(file.data.end(), chunks[i].first, chunks[i].first + 4);
        file.U32(chunks[i].second.Size());
        file.data.insert(file.data.end(), chunks[i].second.data.begin(), chunks[i].second.data.end());
    }
    // The size lies in the hashed range, so it must be set before the checksum is taken.
    file.PatchU32(24, file.Size());
    uint32_t checksum[4];
    DxbcChecksum(file.data.data(), file.data.size(), checksum);
    std::memcpy(file.data.data() + 4, checksum, 16);
    return file.data;
}

std::vector<uint8_t> DxbcReflectionBlob(const DxbcShaderDesc& desc, const std::vector<uint8_t>& container)
{
    // Points into desc, which outlives the list; buffer is the index in desc.constantBuffers, not
    // the slot.
    struct Uniform {
        const DxbcVariable* variable;
        uint32_t buffer;
    };
    std::vector<Uniform> uniforms;
    for (size_t b = 0; b < desc.constantBuffers.size(); b++)
        for (const DxbcVariable& v : desc.constantBuffers[b].variables)
            uniforms.push_back({&v, static_cast<uint32_t>(b)});
    const uint32_t cbCount = static_cast<uint32_t>(desc.constantBuffers.size());
    const uint32_t uniformCount = static_cast<uint32_t>(uniforms.size());
    const uint32_t samplerCount = static_cast<uint32_t>(desc.samplers.size());
    const uint32_t inputCount = static_cast<uint32_t>(desc.inputs.size());
    Bytes blob;
    // Table positions are computed up front, so the record sizes here must match the words written
    // below. One buffer, two uniforms, one sampler and one input give tables at 52, 72, 136 and
    // 148, and bytecode at 168.
    const uint32_t cbTable = 52, uniformTable = cbTable + 20 * cbCount, samplerTable = uniformTable + 32 * uniformCount,
                   inputTable = samplerTable + 12 * samplerCount, bytecode = inputTable + 20 * inputCount;
    for (uint32_t word :
         {0x5A565348u, cbCount, uniformCount, samplerCount, 0u, inputCount, static_cast<uint32_t>(container.size()),
          cbTable, uniformTable, samplerTable, 0u, inputTable, bytecode})
        blob.U32(word);
    std::vector<std::pair<size_t, std::string>> names;
    for (const DxbcConstantBuffer& cb : desc.constantBuffers) {
        names.emplace_back(blob.Size(), cb.name);
        for (uint32_t word : {0u, cb.slot, 0u, 0u, cb.size})
            blob.U32(word);
    }
    for (const Uniform& u : uniforms) {
        const DxbcVariable& v = *u.variable;
        // Only 4x4 variables of class 2 or higher are written as 5; a 3x3 one keeps its class.
        const bool matrix = v.typeClass >= 2 && v.rows == 4 && v.columns == 4;
        names.emplace_back(blob.Size(), v.name);
        for (uint32_t word :
             {0u, u.buffer, v.offset, v.size, matrix ? 5u : static_cast<uint32_t>(v.typeClass),
              static_cast<uint32_t>(v.columns), static_cast<uint32_t>(v.rows), static_cast<uint32_t>(v.elements)})
            blob.U32(word);
    }
    for (const auto& [name, reg] : desc.samplers) {
        names.emplace_back(blob.Size(), name);
        for (uint32_t word : {0u, reg, 0u})
            blob.U32(word);
    }
    for (const DxbcSignatureElement& e : desc.inputs) {
        names.emplace_back(blob.Size(), e.semantic);
        for (uint32_t word : {0u, e.semanticIndex, e.reg, e.systemValue, static_cast<uint32_t>(e.mask)})
            blob.U32(word);
    }
    // The container must directly follow the inputs, where the bytecode offset points; the names
    // come after it.
    blob.data.insert(blob.data.end(), container.begin(), container.end());
    for (const auto& [field, name] : names)
        blob.PatchU32(field, blob.String(name));
    blob.Align4();
    return blob.data;
}
