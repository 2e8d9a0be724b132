/*
 * Writes extension packages as the "EXTN" chunk, a tree of packages, files, functions and options.
 * At each level a list of offsets is written first and the records after it, joined by labels. A
 * package's file records, with their functions inside, come before its option records. Empty
 * optionals keep their slot in a list but have no record.
 */
#include "support/GameFileBuilder_Extension.h"

namespace {
// An empty text is passed on as absent instead of being looked up as a string.
void Text(GameFileBuilder& b, const std::string& text)
{
    b.OptionalStringOffset(text.empty() ? std::nullopt : std::optional<std::string>(text));
}

// A list of optional records at a label: the u32 count and the records' offsets; the labels of
// the present records, in order.
template <typename T>
std::vector<GameFileBuilder::Label> List(GameFileBuilder& b, const std::vector<std::optional<T>>& items)
{
    // Absent items get no label, so the result can be shorter than the list: A, none, B writes an
    // offset, 0 and an offset but returns two labels. Callers therefore advance their label index
    // on present items alone.
    std::vector<GameFileBuilder::Label> labels;
    b.U32(static_cast<uint32_t>(items.size()));
    for (const std::optional<T>& item : items) {
        if (!item) {
            b.U32(0);
            continue;
        }
        labels.push_back(b.NewLabel());
        b.Offset(labels.back());
    }
    return labels;
}

void WriteFunction(GameFileBuilder& b, const ExtensionFunctionEntry& function)
{
    Text(b, function.name);
    b.I32(function.id);
    b.U32(function.kind);
    b.U32(function.returnType);
    Text(b, function.externalName);
    b.U32(static_cast<uint32_t>(function.argumentTypes.size()));
    for (uint32_t type : function.argumentTypes)
        b.U32(type);
}

void WriteFile(GameFileBuilder& b, const ExtensionFileEntry& file)
{
    Text(b, file.fileName);
    // The final function goes before the init function, the reverse of their order in the struct.
    Text(b, file.finalFunction);
    Text(b, file.initFunction);
    b.U32(file.kind);
    const auto labels = List(b, file.functions);
    size_t next = 0;
    for (const auto& function : file.functions)
        if (function) {
            b.Place(labels[next++]);
            WriteFunction(b, *function);
        }
}

void WritePackage(GameFileBuilder& b, const ExtensionPackageEntry& package)
{
    Text(b, package.tag);
    Text(b, package.name);
    Text(b, package.extra);
    // Both list offsets are written before either list, so each needs a label to be placed later.
    const GameFileBuilder::Label files = b.NewLabel();
    const GameFileBuilder::Label options = b.NewLabel();
    b.Offset(files);
    b.Offset(options);
    b.Place(files);
    const auto fileLabels = List(b, package.files);
    b.Place(options);
    const auto optionLabels = List(b, package.options);
    size_t next = 0;
    for (const auto& file : package.files)
        if (file) {
            b.Place(fileLabels[next++]);
            WriteFile(b, *file);
        }
    // The option labels are a list of their own, so counting starts over.
    next = 0;
    for (const auto& option : package.options)
        if (option) {
            b.Place(optionLabels[next++]);
            Text(b, option->name);
            Text(b, option->value);
            b.U32(option->kind);
        }
}
} // namespace

void WriteExtensions(GameFileBuilder& b, const std::vector<std::optional<ExtensionPackageEntry>>& packages)
{
    b.BeginChunk("EXTN");
    const auto labels = List(b, packages);
    size_t next = 0;
    for (const auto& package : packages)
        if (package) {
            b.Place(labels[next++]);
            WritePackage(b, *package);
        }
    b.EndChunk();
}
