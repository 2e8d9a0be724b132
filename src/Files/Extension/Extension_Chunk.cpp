// The reader of the "EXTN" chunk. Every offset is a file offset, checked against the file; every
// count is checked against the bytes that must hold it before anything is made for it.
#include "Files/Extension/Extension_Class.h"

#include "Files/GameFile/GameFile_Form.h"
#include "Platform/ByteReader.h"

namespace {
constexpr size_t kPackageRecordSize = 20;
constexpr size_t kFileRecordSize = 20;
constexpr size_t kFunctionRecordSize = 24;
constexpr size_t kOptionRecordSize = 12;

// A reader of size bytes at a file offset; false, with a load error naming what, when they do not
// lie in the file.
bool RecordAt(const ByteReader& gameFile, uint32_t offset, size_t size, ByteReader& record, const char* what)
{
    // The copy keeps the caller's reader where it is. Offset 0 is refused here, so a caller that
    // accepts a missing record has to test for it beforehand.
    ByteReader file = gameFile;
    if (offset == 0 || !file.Fits(offset, size)) {
        Form_LoadError("the %s at offset %u lies outside the file", what, offset);
        return false;
    }
    file.Seek(offset);
    record = file.Sub(size);
    return true;
}

// Takes the next u32 of record as the string's offset, so each call moves record on by four bytes
// and the calls must follow the field order of the record. A null text becomes an empty one.
bool Text(const ByteReader& gameFile, ByteReader& record, std::string& out, const char* field)
{
    const char* text = nullptr;
    if (!Form_ReadString(gameFile, record.U32(), &text, field))
        return false;
    out = text != nullptr ? text : "";
    return true;
}

// A u32 count at the offset followed by that many u32 offsets; an offset of 0 is an empty list.
bool OffsetList(const ByteReader& gameFile, uint32_t offset, std::vector<uint32_t>& offsets, const char* what)
{
    offsets.clear();
    if (offset == 0)
        return true;
    ByteReader head;
    if (!RecordAt(gameFile, offset, 4, head, what))
        return false;
    const uint32_t count = head.U32();
    ByteReader list;
    // The offsets follow the count directly: a count of 3 at offset 100 needs the bytes 104 to
    // 115. This check has to pass before the resize below, which trusts the count.
    if (!RecordAt(gameFile, offset + 4, static_cast<size_t>(count) * 4, list, what))
        return false;
    offsets.resize(count);
    for (uint32_t& entry : offsets)
        entry = list.U32();
    return true;
}

// Reads six u32 fields in the order name, id, kind, return type, external name and argument count,
// then one u32 type for each argument right behind them. On failure function stays partly filled;
// Extension_LoadChunk then drops the whole set.
bool ReadFunction(const ByteReader& gameFile, uint32_t offset, CExtensionFunction& function)
{
    ByteReader record;
    if (!RecordAt(gameFile, offset, kFunctionRecordSize, record, "extension function record"))
        return false;
    if (!Text(gameFile, record, function.name, "extension function name"))
        return false;
    const int32_t id = record.I32();
    function.kind = record.U32();
    function.returnType = record.U32();
    if (!Text(gameFile, record, function.externalName, "extension function external name"))
        return false;
    const uint32_t count = record.U32();
    // Extension_Prepare indexes its tables by this id without a test of its own, so the range has
    // to be enforced here.
    if (id < 0 || id > EXTENSION_MAX_FUNCTION_ID) {
        Form_LoadError("extension function '%s' has the id %d, outside 0 to %d", function.name.c_str(), id,
                       EXTENSION_MAX_FUNCTION_ID);
        return false;
    }
    function.id = id;
    ByteReader types;
    if (!RecordAt(gameFile, offset + kFunctionRecordSize, static_cast<size_t>(count) * 4, types,
                  "extension argument types"))
        return false;
    function.argumentCount = static_cast<int32_t>(count);
    for (uint32_t k = 0; k < count; ++k) {
        // Types beyond the sixteenth are read but not kept, while argumentCount holds the full
        // number: with 18 types the last two are dropped and the count stays 18.
        const uint32_t type = types.U32();
        if (k < EXTENSION_MAX_ARGUMENTS)
            function.argumentTypes[k] = type;
    }
    return true;
}

bool ReadFile(const ByteReader& gameFile, uint32_t offset, CExtensionFile& file)
{
    ByteReader record;
    if (!RecordAt(gameFile, offset, kFileRecordSize, record, "extension file record"))
        return false;
    // The record holds the finalisation name before the initialisation name, so swapping these
    // reads would swap the two functions.
    if (!Text(gameFile, record, file.fileName, "extension file name") ||
        !Text(gameFile, record, file.finalFunction, "extension finalisation function") ||
        !Text(gameFile, record, file.initFunction, "extension initialisation function"))
        return false;
    file.kind = record.U32();
    const uint32_t count = record.U32();
    ByteReader offsets;
    if (!RecordAt(gameFile, offset + kFileRecordSize, static_cast<size_t>(count) * 4, offsets,
                  "extension function list"))
        return false;
    file.functions.resize(count);
    for (uint32_t j = 0; j < count; ++j) {
        // An offset of 0 still gets a function object with its defaults (empty name, id 0,
        // argument count -1), so loops over the functions need no null test.
        file.functions[j] = std::make_unique<CExtensionFunction>();
        const uint32_t at = offsets.U32();
        if (at != 0 && !ReadFunction(gameFile, at, *file.functions[j]))
            return false;
    }
    return true;
}

bool ReadOption(const ByteReader& gameFile, uint32_t offset, CExtensionOption& option)
{
    ByteReader record;
    if (!RecordAt(gameFile, offset, kOptionRecordSize, record, "extension option record"))
        return false;
    if (!Text(gameFile, record, option.name, "extension option name") ||
        !Text(gameFile, record, option.value, "extension option value"))
        return false;
    option.kind = record.U32();
    return true;
}

// Reads the package's own texts, then follows two offset lists, first the files and then the
// options. Both lists go through the same vector, which OffsetList clears at its start. As with
// functions, a zero entry in either list yields a default object and not a null pointer.
bool ReadPackage(const ByteReader& gameFile, uint32_t offset, CExtensionPackage& package)
{
    ByteReader record;
    if (!RecordAt(gameFile, offset, kPackageRecordSize, record, "extension package record"))
        return false;
    if (!Text(gameFile, record, package.tag, "extension tag") ||
        !Text(gameFile, record, package.name, "extension name") ||
        !Text(gameFile, record, package.extra, "extension text"))
        return false;
    const uint32_t filesAt = record.U32();
    const uint32_t optionsAt = record.U32();
    std::vector<uint32_t> offsets;
    if (!OffsetList(gameFile, filesAt, offsets, "extension file list"))
        return false;
    package.files.resize(offsets.size());
    for (size_t j = 0; j < offsets.size(); ++j) {
        package.files[j] = std::make_unique<CExtensionFile>();
        if (offsets[j] != 0 && !ReadFile(gameFile, offsets[j], *package.files[j]))
            return false;
    }
    if (!OffsetList(gameFile, optionsAt, offsets, "extension option list"))
        return false;
    package.options.resize(offsets.size());
    for (size_t j = 0; j < offsets.size(); ++j) {
        package.options[j] = std::make_unique<CExtensionOption>();
        if (offsets[j] != 0 && !ReadOption(gameFile, offsets[j], *package.options[j]))
            return false;
    }
    return true;
}
} // namespace

bool Extension_LoadChunk(const FormChunk& chunk)
{
    // Emptied before anything is read, so a failed load leaves no packages and not those of the
    // previous load.
    g_ExtensionPackages.clear();
    ByteReader body = chunk.Body();
    const uint32_t count = body.U32();
    ByteReader offsets = body.Sub(static_cast<size_t>(count) * 4);
    // One test covers both the count and the offset list, and it must come before the vector below
    // is sized by count.
    if (!body.Ok()) {
        Form_LoadError("the extension chunk's %u package offsets do not fit its %u bytes", count, chunk.length);
        return false;
    }
    std::vector<std::unique_ptr<CExtensionPackage>> packages(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = offsets.U32();
        // The entry stays null but keeps its place, so a package index remains the position in the
        // chunk. Code that walks g_ExtensionPackages has to test for null.
        if (offset == 0)
            continue;
        packages[i] = std::make_unique<CExtensionPackage>();
        if (!ReadPackage(chunk.File(), offset, *packages[i]))
            return false;
    }
    // Published only once every package has been read, so other code does not see a half-loaded
    // set.
    g_ExtensionPackages = std::move(packages);
    return true;
}
