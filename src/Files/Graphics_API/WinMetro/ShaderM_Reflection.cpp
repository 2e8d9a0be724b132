/*
 * Parses two nested binary formats into plain structs: the reflection blob of a shader stage, and
 * the DXBC container that holds its compiled code. ShaderReflection_Parse reads a fixed header,
 * checks each table's place with TableReader, then copies records and names out, so the result
 * does not point into the blob. Dxbc_ReadInputs walks a container's chunks, checks the instruction
 * lengths and collects the input signature. Both clear their output first and may leave it partly
 * filled when they return false with an error.
 */
#include "Files/Graphics_API/WinMetro/ShaderM_Reflection.h"

#include "Platform/ByteReader.h"

#include <cstring>

namespace {

// A table of count records of recordSize bytes at offset; a positive count needs a table that lies
// in the blob. Negative counts mean no table.
bool TableReader(const ByteReader& blob, int32_t count, uint32_t offset, size_t recordSize, const char* what,
                 ByteReader& table, std::string& error)
{
    if (count <= 0) {
        table = ByteReader();
        return true;
    }
    // Offset 0 is the header's own place, so a positive count with offset 0 is refused. Three
    // uniforms of 32 bytes, for instance, need 96 bytes from the offset on.
    if (offset == 0 || !blob.Fits(offset, static_cast<size_t>(count) * recordSize)) {
        error = std::string("the ") + what + " table lies outside the blob";
        return false;
    }
    // The table gets a reader of exactly its own size, so the record loops can read without a
    // check per field.
    table = blob.At(offset).Sub(static_cast<size_t>(count) * recordSize);
    return true;
}

// Offset 0 means that there is no name: an optional name then comes back empty and succeeds, a
// required one fails. Other offsets count from the start of the blob.
bool Name(const ByteReader& blob, uint32_t offset, bool required, const char* what, std::string& out,
          std::string& error)
{
    out.clear();
    if (offset == 0) {
        if (required)
            error = std::string("a ") + what + " has no name";
        return !required;
    }
    const char* text = blob.CStringAt(offset);
    if (text == nullptr) {
        error = std::string("a ") + what + " name runs outside the blob";
        return false;
    }
    out = text;
    return true;
}

} // namespace

bool ShaderReflection_Parse(const uint8_t* data, size_t size, ShaderReflection& out, std::string& error)
{
    out = ShaderReflection();
    ByteReader blob(data, size);
    ByteReader header = blob;
    // The header is thirteen 32-bit words (52 bytes): its own word, six counts or lengths, six
    // offsets. Initializers in one declaration run from left to right, so the order of the names
    // here is the order in the blob and must not be changed.
    out.header = header.U32();
    const int32_t cbCount = header.I32(), uniformCount = header.I32(), samplerCount = header.I32();
    header.I32(); // the fourth table is not read
    const int32_t inputCount = header.I32(), bytecodeLength = header.I32();
    const uint32_t cbOffset = header.U32(), uniformOffset = header.U32(), samplerOffset = header.U32();
    header.U32();
    const uint32_t inputOffset = header.U32(), bytecodeOffset = header.U32();
    if (!header.Ok()) {
        error = "the blob is shorter than its header";
        return false;
    }
    // The comparison is signed, so a negative count passes here and then means an empty table, as
    // TableReader treats it.
    if (inputCount > static_cast<int32_t>(SHADER_MAX_INPUTS)) {
        error = "more than 32 input attributes";
        return false;
    }
    ByteReader cbs, uniforms, samplers, inputs;
    if (!TableReader(blob, cbCount, cbOffset, 20, "constant-buffer", cbs, error) ||
        !TableReader(blob, uniformCount, uniformOffset, 32, "uniform", uniforms, error) ||
        !TableReader(blob, samplerCount, samplerOffset, 12, "sampler", samplers, error) ||
        !TableReader(blob, inputCount, inputOffset, 20, "input-attribute", inputs, error))
        return false;
    // Each loop must consume exactly the record size given to TableReader above, here five words
    // for 20 bytes. The unused words are still read, as otherwise every later record would be
    // shifted.
    for (int32_t i = 0; i < cbCount; i++) {
        ShaderReflectionConstantBuffer record;
        const uint32_t name = cbs.U32();
        record.slot = cbs.U32();
        cbs.U32();
        cbs.U32();
        record.size = cbs.U32();
        if (!Name(blob, name, false, "constant buffer", record.name, error))
            return false;
        out.constantBuffers.push_back(std::move(record));
    }
    for (int32_t i = 0; i < uniformCount; i++) {
        ShaderReflectionUniform record;
        const uint32_t name = uniforms.U32();
        record.buffer = uniforms.I32();
        record.offset = uniforms.U32();
        record.size = uniforms.U32();
        record.kind = uniforms.U32();
        record.columns = uniforms.U32();
        record.rows = uniforms.U32();
        record.elements = uniforms.U32();
        if (!Name(blob, name, true, "uniform", record.name, error))
            return false;
        out.uniforms.push_back(std::move(record));
    }
    for (int32_t i = 0; i < samplerCount; i++) {
        ShaderReflectionSampler record;
        const uint32_t name = samplers.U32();
        record.slot = samplers.U32();
        samplers.U32();
        if (!Name(blob, name, true, "sampler", record.name, error))
            return false;
        out.samplers.push_back(std::move(record));
    }
    for (int32_t i = 0; i < inputCount; i++) {
        ShaderReflectionInput record;
        const uint32_t name = inputs.U32();
        record.semanticIndex = inputs.U32();
        inputs.Skip(12);
        if (!Name(blob, name, true, "input attribute", record.semantic, error))
            return false;
        out.inputs.push_back(std::move(record));
    }
    // A length of zero or less leaves the bytecode empty, and the parse still succeeds.
    if (bytecodeLength > 0) {
        if (bytecodeOffset == 0 || !blob.Fits(bytecodeOffset, static_cast<uint32_t>(bytecodeLength))) {
            error = "the bytecode lies outside the blob";
            return false;
        }
        out.bytecode.assign(data + bytecodeOffset, data + bytecodeOffset + bytecodeLength);
    }
    return true;
}

// Chunks are found through the offset table after the 32-byte header, so their order does not
// matter. A container without an input signature succeeds with no inputs; one without a shader
// chunk fails.
bool Dxbc_ReadInputs(const uint8_t* data, size_t size, std::vector<DxbcInputElement>& inputs, std::string& error)
{
    inputs.clear();
    ByteReader file(data, size);
    const uint8_t* magic = file.Bytes(4);
    file.Skip(16); // checksum, checked by the translator
    file.U32();
    const uint32_t total = file.U32();
    const uint32_t chunkCount = file.Count(4);
    // Ok() comes first so that the magic is compared only after the header reads have succeeded.
    if (!file.Ok() || std::memcmp(magic, "DXBC", 4) != 0 || total != size) {
        error = "the bytecode is no DXBC container of its stated size";
        return false;
    }
    bool haveProgram = false;
    for (uint32_t c = 0; c < chunkCount; c++) {
        ByteReader chunk = file.At(file.U32());
        const uint8_t* tag = chunk.Bytes(4);
        ByteReader body = chunk.Sub(chunk.U32());
        if (!chunk.Ok()) {
            error = "a container chunk lies outside the container";
            return false;
        }
        if (std::memcmp(tag, "SHDR", 4) == 0 || std::memcmp(tag, "SHEX", 4) == 0) {
            // Every instruction's length must stay inside the chunk before the translator walks it.
            body.U32();
            // The length counts 32-bit words from the start of the chunk body, including the two
            // words just read. It must therefore be at least 2, and the walk below starts at word
            // 2.
            const uint32_t length = body.U32();
            if (!body.Ok() || length < 2 || length > body.Size() / 4) {
                error = "the shader program's length does not fit its chunk";
                return false;
            }
            for (uint32_t at = 2; at < length;) {
                uint32_t token = 0;
                body.ReadAt(static_cast<size_t>(at) * 4, token);
                // Bits 24 to 30 of an instruction's first word give its length in words:
                // 0x05000000 gives 5.
                uint32_t words = token >> 24 & 0x7F;
                if ((token & 0x7FF) == 0x35) { // custom data carries its length in the next word
                    uint32_t next = 0;
                    words = body.ReadAt(static_cast<size_t>(at + 1) * 4, next) ? next : 0;
                }
                // Zero words would keep the loop in place forever. Comparing with the words left,
                // instead of adding to the position, cannot overflow: with length 10 and position
                // 7, 3 words pass and 4 are refused.
                if (words == 0 || words > length - at) {
                    error = "a shader instruction runs past the program";
                    return false;
                }
                at += words;
            }
            haveProgram = true;
        } else if (std::memcmp(tag, "ISGN", 4) == 0) {
            // The signature reader is a copy, so body remains available for the names, whose
            // offsets count from the start of the chunk body.
            ByteReader signature = body;
            const uint32_t count = signature.U32();
            signature.U32();
            // An element takes 24 bytes: name offset, semantic index, 8 skipped, register, 4
            // skipped. Dividing the remaining bytes avoids a product that could overflow.
            if (!signature.Ok() || count > SHADER_MAX_INPUTS || count > signature.Remaining() / 24) {
                error = "the input signature does not fit its chunk";
                return false;
            }
            for (uint32_t e = 0; e < count; e++) {
                DxbcInputElement element;
                const uint32_t name = signature.U32();
                element.semanticIndex = signature.U32();
                signature.Skip(8);
                element.reg = signature.U32();
                signature.Skip(4);
                const char* text = body.CStringAt(name);
                if (text == nullptr) {
                    error = "an input signature name runs outside its chunk";
                    return false;
                }
                element.semantic = text;
                inputs.push_back(std::move(element));
            }
        }
    }
    if (!file.Ok() || !haveProgram) {
        error = "the container holds no shader program";
        return false;
    }
    return true;
}
