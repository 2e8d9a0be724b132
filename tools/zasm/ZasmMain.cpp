// zasm: assembles zasm text, or disassembles bytecode and the code of game data files.
//
//   zasm [--older] [-o OUTPUT] INPUT.zasm   assemble; prints the canonical text, or with -o writes
//                                           the blocks' bytecode one after the other
//   zasm -d [--older] INPUT                 disassemble raw bytecode, or every code entry of a game
//                                           data file (its own format version decides the form)

#include "support/GameFileReader.h"
#include "support/GameFileReader_Zasm.h"
#include "support/Zasm.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {
const char* const kUsage = "usage: zasm [--older] [-o OUTPUT] INPUT.zasm   assemble (prints the text, or writes -o)\n"
                           "       zasm -d [--older] INPUT                 disassemble bytecode or a game file\n"
                           "Every instruction and operand: tools/zasm/README.md.\n";

// Says what is wrong with the arguments, then how they go.
int Usage(const std::string& problem)
{
    std::cerr << "zasm: " << problem << "\n" << kUsage;
    // Exit status 2 marks a bad command line; input that can't be read, disassembled, assembled or
    // written out ends with 1.
    return 2;
}

// Drops the directory first, so a dot in a folder name can't be taken for an extension, then cuts
// at the last dot: "a.b/door.old.zasm" gives "door.old". A name whose only dot comes first, such
// as ".zasm", is kept whole.
std::string Stem(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

int Disassemble(const std::string& path, const std::string& data, ZasmForm form, bool formGiven)
{
    const std::vector<uint8_t> bytes(data.begin(), data.end());
    // Data that doesn't start with "FORM", including an empty file, is taken as raw bytecode,
    // which is decoded in the form passed in.
    if (bytes.size() < 4 || data.compare(0, 4, "FORM") != 0) {
        std::cout << ZasmDisassembleInstructions(bytes, form);
        return 0;
    }
    try {
        const GameFileReader file(bytes);
        // Newer is also the default in main, so the value of form alone can't show whether the
        // user chose it; without --older the file decides.
        if (!formGiven)
            form = BytecodeFormOf(file);
        // The whole text is built before anything is printed, so a read error leaves standard
        // output empty.
        std::cout << ZasmDisassemble(ReadZasmUnit(file, form));
        return 0;
    } catch (const GameFileReadError& error) {
        std::cerr << path << ": " << error.what() << "\n";
        return 1;
    }
}
} // namespace

int main(int argc, char** argv)
{
    bool disassemble = false;
    bool formGiven = false;
    ZasmForm form = ZasmForm::Newer;
    std::string output;
    std::string input;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (arg == "-d")
            disassemble = true;
        else if (arg == "--older") {
            form = ZasmForm::Older;
            formGiven = true;
        } else if (arg == "-o" && i + 1 < argc)
            output = argv[++i];
        else if (arg == "-o")
            return Usage("-o needs a value after it");
        else if (!arg.empty() && arg[0] != '-' && input.empty())
            input = arg;
        else if (!arg.empty() && arg[0] != '-')
            return Usage("one input at a time: " + input + " and " + arg);
        else
            return Usage("unknown option '" + arg + "'");
    }
    if (input.empty())
        return Usage("no input given");
    if (disassemble && !output.empty())
        return Usage("-d prints the text; it takes no -o");

    // Cleared so that a nonzero value after a failed read comes from this call and not from
    // earlier work; it is copied before the printing below can change it.
    errno = 0;
    const std::shared_ptr<const std::string> data = ZasmReadFile(input);
    if (data == nullptr) {
        const int error = errno;
        std::cerr << "zasm: cannot read " << input << " (" << (error != 0 ? std::strerror(error) : "read failed")
                  << ")\n";
        return 1;
    }
    if (disassemble)
        return Disassemble(input, *data, form, formGiven);

    ZasmOptions options;
    options.form = form;
    options.file = input;
    options.defaultName = Stem(input);
    ZasmUnit unit;
    std::vector<ZasmError> errors;
    // The output file is opened only after this succeeds, so source with errors leaves an existing
    // output file untouched.
    if (!ZasmAssemble(data, options, unit, errors)) {
        for (const ZasmError& error : errors)
            std::cerr << error.Text() << "\n";
        return 1;
    }
    if (output.empty()) {
        std::cout << ZasmDisassemble(unit);
        return 0;
    }
    errno = 0;
    std::ofstream out(output, std::ios::binary);
    // Blocks are joined with no header, length or separator between them, so the file alone
    // doesn't show where one ends.
    for (const ZasmCode& block : unit.blocks)
        out.write(reinterpret_cast<const char*>(block.bytes.data()), static_cast<std::streamsize>(block.bytes.size()));
    // One check covers every step: a failed open or write leaves the stream in a failed state, and
    // flushing pushes out buffered bytes so that a late error, such as a full disk, shows here.
    if (!out.flush()) {
        const int error = errno;
        std::cerr << "zasm: cannot write " << output << " (" << (error != 0 ? std::strerror(error) : "write failed")
                  << ")\n";
        return 1;
    }
    return 0;
}
