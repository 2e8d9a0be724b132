// Writes a seed corpus for form_fuzz: game files of every general-settings format, both options
// forms, the kept tables and a debug-symbol file, built with the tests' game file writer.

#include "Files/Runner/GameFileWriter.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {
bool Save(const std::string& directory, const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::string path = directory + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

void AddTables(GameFileWriter& w)
{
    w.Chunk("GLOB").U32(2).U32(0).U32(1);
    w.Chunk("ZVEN").U32(1).U32(2);
    w.Chunk("TPAG").U32(1).U32(0);
    w.Chunk("FEAT").U32(2).Text("feature").U32(0);
    w.Chunk("NINE").U32(0);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <directory>\n", argv[0]);
        return 2;
    }
    std::string directory = argv[1];
    bool ok = true;
    for (uint8_t format : {7, 8, 9, 10, 11, 12, 13, 14, 15}) {
        GameFileWriter w;
        GeneralChunk gen;
        gen.format = format;
        gen.Write(w.Chunk("GEN8"));
        WriteOptionsNew(w.Chunk("OPTN"), 0x30000015, 0x123456,
                        {{"@@SleepMargin", "2"}, {"@@DrawColour", "0xFF00FF"}, {"VersionMajor", "1"}, {"A", "b"}});
        AddTables(w);
        ok &= Save(directory, "format" + std::to_string(format) + ".win", w.Build());
    }
    GameFileWriter old;
    GeneralChunk gen;
    gen.Write(old.Chunk("GEN8"));
    WriteOptionsOld(old.Chunk("OPTN"), std::vector<uint32_t>(36, 1), {{"VersionMinor", "4"}});
    old.Chunk("UNKN").U32(1);
    ok &= Save(directory, "old_options.win", old.Build());

    GameFileWriter debug;
    debug.stringTable = false;
    ChunkBody& dbgi = debug.Chunk("DBGI");
    dbgi.U32(2).U32(1).U32(0).U32(2).Ref(0, 24).U32(0).U32(2).U32(5).U32(6);
    debug.Chunk("SCPT").U32(0).U32(0);
    debug.Chunk("INST").U32(1).U32(0);
    ok &= Save(directory, "symbols.kkdebug", debug.Build());

    std::string ini = "[DEFAULT]\nDebug=1\ndebugIP=127.0.0.1:6510\nOrientPortrait=True\n[Windows]\nSleepMargin=2\n"
                      "VertexBufferMethod=2\n[Ext]\nPreGraphicsInitFile=a.so\n";
    ok &= Save(directory, "options.ini", std::vector<uint8_t>(ini.begin(), ini.end()));
    return ok ? 0 : 1;
}
