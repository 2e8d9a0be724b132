// The functions and names that code reaches, checked while building: a call must reach a code entry,
// a script, an extension function or a built-in, the latter with an argument count it takes; a
// pushed name that is no constant or asset (those the assembler has made numbers) must name one
// of those functions. Errors say how the name was used and the nearest known names.
#include "MkGame_Builtins.h"
#include "MkGame_Suggest.h"
#include "MkGame_Verify.h"

#include "Files/Function/Function_Constants.h"
#include "Files/Function/Function_Signatures.h"
#include "support/Zasm_Encode.h"
#include "support/Zasm_Opcodes.h"

#include <map>
#include <set>

namespace {
// The names that scripts and extension packages answer.
std::set<std::string> DeclaredFunctions(const MkGameContext& c)
{
    std::set<std::string> known;
    for (const auto& script : c.scripts)
        if (script)
            known.insert(script->name);
    for (const auto& package : c.extensions)
        if (package)
            for (const auto& file : package->files)
                if (file)
                    for (const auto& function : file->functions)
                        if (function)
                            known.insert(function->name);
    return known;
}

// Every name a call or a push could have meant, gathered once when a name matches none.
class KnownNames {
public:
    KnownNames(const MkGameContext& c, const CodeTable& code, const std::set<std::string>& declared)
        : c_(c), code_(code), declared_(declared)
    {
    }

    const std::vector<std::string_view>& Functions()
    {
        if (functions_.empty()) {
            for (const std::string& name : MkGameBuiltinNames())
                functions_.push_back(name);
            for (const std::string& name : declared_)
                functions_.push_back(name);
            for (const std::string_view name : MkGameEntryNames(code_))
                functions_.push_back(name);
        }
        return functions_;
    }

    const std::vector<std::string_view>& Values()
    {
        if (values_.empty()) {
            values_ = Functions();
            for (const ConstantFamily& family : Function_ConstantFamilies())
                for (const NamedConstant& constant : family.constants)
                    values_.push_back(constant.name);
            for (const std::string_view name : MkGameAssetNames(c_))
                values_.push_back(name);
        }
        return values_;
    }

private:
    const MkGameContext& c_;
    const CodeTable& code_;
    const std::set<std::string>& declared_;
    std::vector<std::string_view> functions_, values_;
};

// The instruction word at the offset in the newer numbering, whatever form the block is in.
uint32_t NewerWordAt(const CodeTable& code, const ZasmCode& block, uint32_t offset)
{
    const uint32_t word = ZasmReadWord(block.bytes, offset);
    return code.Form() == ZasmForm::Older ? ZasmOlderAsNewerWord(word) : word;
}

std::string Plural(uint32_t count)
{
    return std::to_string(count) + (count == 1 ? " argument" : " arguments");
}
} // namespace

void MkGameCheckCalls(MkGameContext& c, const CodeTable& code, const MkGameEntryFiles& files)
{
    const std::set<std::string> declared = DeclaredFunctions(c);
    KnownNames known(c, code, declared);
    // Each built-in's range is looked up once per name, not once per call.
    std::map<std::string, BuiltinArgumentRange> builtins;
    for (const ZasmCode& block : code.Blocks())
        for (const ZasmRef& ref : block.refs) {
            if (ref.kind != ZasmRef::Kind::Function || code.IndexOf(ref.name) || declared.contains(ref.name))
                continue;
            const uint32_t word = NewerWordAt(code, block, ref.offset);
            const bool call = (word >> 24) == ZasmOp::Call;
            // Only an error looks its line up: a large game makes many calls.
            const auto who = [&] { return MkGameWhere(files, block, ref.offset) + ": " + block.entries.front().name; };
            auto found = builtins.find(ref.name);
            if (found == builtins.end()) {
                if (!MkGameIsBuiltin(ref.name)) {
                    if (call)
                        c.FileError(who() + " calls '" + ref.name +
                                    "', which is neither a script nor a built-in function of the engine" +
                                    MkGameDidYouMean(ref.name, known.Functions()));
                    else
                        c.FileError(who() + " pushes '" + ref.name +
                                    "', which names no constant, asset, script nor built-in function" +
                                    MkGameDidYouMean(ref.name, known.Values()));
                    continue;
                }
                // One that takes any number keeps the open range.
                BuiltinArgumentRange range{0, BUILTIN_NO_MOST};
                MkGameBuiltinArguments(ref.name, range);
                found = builtins.emplace(ref.name, range).first;
            }
            if (!call)
                continue;
            const BuiltinArgumentRange& range = found->second;
            const uint32_t count = word & 0xFFFF;
            const bool tooFew = count < static_cast<uint32_t>(range.least);
            const bool tooMany = range.most != BUILTIN_NO_MOST && count > static_cast<uint32_t>(range.most);
            if (!tooFew && !tooMany)
                continue;
            const BuiltinSignature* signature = Function_FindSignature(ref.name);
            c.FileError(who() + " calls '" + ref.name + "' with " + Plural(count) + ", but it takes " +
                        Function_ArgumentRangeText(range) +
                        (signature != nullptr ? std::string(": ") + ref.name + "(" + signature->arguments + ")" : ""));
        }
}
