/*
 * Extracts archives through the zip_unzip builtin, and once through Command_Unzip directly, then
 * judges the result by the returned count, the files on disk and the console lines. Archives come
 * from a python3 zipfile script. Where a test needs a damaged or lying archive, it changes the
 * finished file's bytes before extracting. Archives are found in the save area or the game folder,
 * and output lands in the save area. One test lowers the global g_UnzipLimitBytes and puts it back
 * before its next extraction.
 */
#include "File_Builtins_Fixtures.h"
#include "Files/Support/LoadSave_Unzip.h"
#include "support/BuiltinHarness.h"
#include "support/ChildProcess.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {
// Runs a python3 zipfile script with `z` open for writing on the path.
void MakeArchive(const fs::path& path, const std::string& body)
{
    // The script sits beside the archive, as pack.zip.py for pack.zip. It has to be gone before a
    // test lists the area, or FilesBelow would report it.
    const fs::path script = path.string() + ".py";
    // The stream is a temporary that closes at the end of this statement, so the script is
    // complete on disk before python3 starts.
    std::ofstream(script) << "import zipfile\n"
                          << "z = zipfile.ZipFile(r'" << path.string() << "', 'w')\n"
                          << body << "z.close()\n";
    // A failed ASSERT returns from this helper only, which is why the helper returns void; the
    // calling test runs on.
    ASSERT_EQ(std::system((std::string(kTestPathPython3) + " " + script.string()).c_str()), 0);
    fs::remove(script);
}

// Every regular file below the folder, relative to it.
Texts FilesBelow(const fs::path& root)
{
    Texts files;
    // Symlinks are listed too, so a link that should have been refused shows up even when its
    // target is missing. The iterator throws if root does not exist.
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file() || entry.is_symlink())
            files.push_back(fs::relative(entry.path(), root).generic_string());
    // Directory iteration has no fixed order; sorting lets tests compare with a literal list
    // written in byte order.
    std::sort(files.begin(), files.end());
    return files;
}

bool ConsoleMentions(const Texts& lines, const std::string& text)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != l.npos; });
}

// Offset of the central directory header of the first entry.
size_t CentralHeader(const std::vector<uint8_t>& bytes)
{
    // Local file headers start with PK\x03\x04 and do not match. The scan compares raw bytes, so
    // it relies on the entry data not holding the signature itself.
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (std::memcmp(&bytes[i], "PK\x01\x02", 4) == 0)
            return i;
    // The size stands for "not found", so a caller checks its offset against the size before
    // writing there.
    return bytes.size();
}
} // namespace

using ZipBuiltins = FileBuiltins;

// The answer counts the entries extracted; empty ones (a directory, an empty file) need nothing
// written and count too.
TEST_F(ZipBuiltins, ExtractsFilesBelowTheDestinationAndCountsWhatItExtracted)
{
    MakeArchive(areas.game / "pack.zip", "z.writestr('a/', '')\n"
                                         "z.writestr('a/b.txt', 'hello', zipfile.ZIP_DEFLATED)\n"
                                         "z.writestr('top.txt', 'x' * 100000, zipfile.ZIP_DEFLATED)\n"
                                         "z.writestr('empty.txt', '')\n");
    BuiltinCall call = CallBuiltin("zip_unzip", {"pack.zip", "out"});
    EXPECT_EQ(call.Number(), 4.0);
    // empty.txt was counted above but leaves no file, so four entries give two names here.
    EXPECT_EQ(FilesBelow(areas.save), (Texts{"out/a/b.txt", "out/top.txt"}));
    EXPECT_EQ(ReadText(areas.save / "out/a/b.txt"), "hello");
    EXPECT_EQ(ReadText(areas.save / "out/top.txt"), std::string(100000, 'x'));

    // The save area's archive is taken before the game folder's.
    MakeArchive(areas.save / "pack.zip", "z.writestr('mine.txt', 'save')\n");
    EXPECT_EQ(CallBuiltin("zip_unzip", {"pack.zip", "again"}).Number(), 1.0);
    EXPECT_EQ(ReadText(areas.save / "again/mine.txt"), "save");

    // Names that differ only in case are looked up ignoring it: the first entry's data twice.
    MakeArchive(areas.save / "case.zip", "z.writestr('Note.txt', 'first')\nz.writestr('NOTE.txt', 'second')\n");
    // One flat buffer of two 64-byte slots: the second name starts at offset 64. Each slot holds
    // the full destination path, which must fit together with the file name and its terminator.
    std::vector<char> names(2 * 64, '\0');
    const std::string destination = (areas.save / "case").string();
    EXPECT_EQ(Command_Unzip((areas.save / "case.zip").c_str(), destination.c_str(), 2, 64, names.data()), 2);
    EXPECT_EQ(std::string(names.data()), destination + "/Note.txt");
    EXPECT_EQ(std::string(names.data() + 64), destination + "/NOTE.txt");
    EXPECT_EQ(ReadText(areas.save / "case/NOTE.txt"), "first");
}

TEST_F(ZipBuiltins, EntriesThatWouldLeaveTheDestinationAreRefused)
{
    // The backslash passes through two languages: four in C++ become two in the script, which
    // Python reads as one, giving ..\back.txt. The link entry is marked as made on Unix, with the
    // symlink file type in the upper 16 bits of its attributes. "..hidden.txt" only begins with
    // two dots and is no parent step, so it must be extracted.
    MakeArchive(areas.save / "evil.zip", "z.writestr('../escape.txt', 'bad')\n"
                                         "z.writestr('a/../../up.txt', 'bad')\n"
                                         "z.writestr('/abs.txt', 'bad')\n"
                                         "z.writestr('C:/drive.txt', 'bad')\n"
                                         "z.writestr('..\\\\back.txt', 'bad')\n"
                                         "link = zipfile.ZipInfo('link')\n"
                                         "link.create_system = 3\n"
                                         "link.external_attr = 0o120777 << 16\n"
                                         "z.writestr(link, '../../outside')\n"
                                         "z.writestr('ok/..hidden.txt', 'good')\n");
    BuiltinCall call = CallBuiltin("zip_unzip", {"evil.zip", "dest/inner"});
    EXPECT_EQ(call.Number(), 1.0) << "only the one entry written counts";
    // The listing starts at the root above both areas, because an escaped file would land outside
    // the save area.
    EXPECT_EQ(FilesBelow(areas.root), (Texts{"save/dest/inner/ok/..hidden.txt", "save/evil.zip"}));
    for (const char* name : {"../escape.txt", "a/../../up.txt", "/abs.txt", "C:/drive.txt", "link"})
        EXPECT_TRUE(ConsoleMentions(call.console, std::string("UNZIP: Refused entry ") + name)) << name;

    MakeArchive(areas.save / "refused.zip", "z.writestr('../one.txt', 'bad')\nz.writestr('/two.txt', 'bad')\n");
    EXPECT_EQ(CallBuiltin("zip_unzip", {"refused.zip", "dest"}).Number(), 0.0) << "nothing was extracted";
}

TEST_F(ZipBuiltins, DamagedArchivesFailCleanly)
{
    EXPECT_EQ(CallBuiltin("zip_unzip", {"missing.zip", "out"}).Number(), 0.0);
    WriteBytes(areas.save / "noise.zip", std::vector<uint8_t>(4096, 'Z'));
    BuiltinCall noise = CallBuiltin("zip_unzip", {"noise.zip", "out"});
    EXPECT_EQ(noise.Number(), 0.0);
    EXPECT_TRUE(ConsoleMentions(noise.console, "for decompression"));

    MakeArchive(areas.save / "good.zip", "z.writestr('data.txt', 'payload' * 50, zipfile.ZIP_DEFLATED)\n");
    const std::vector<uint8_t> good = ReadBytes(areas.save / "good.zip");
    // A zip keeps its central directory at the end, so the first half has entry data but no index.
    WriteBytes(areas.save / "cut.zip", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2));
    EXPECT_EQ(CallBuiltin("zip_unzip", {"cut.zip", "out"}).Number(), 0.0);

    // Stored data whose bytes no longer match the CRC.
    MakeArchive(areas.save / "crc.zip", "z.writestr('data.txt', 'payload' * 50)\n");
    std::vector<uint8_t> crc = ReadBytes(areas.save / "crc.zip");
    // The local header is 30 bytes, followed by the 8-byte name, so the data starts at 38 and this
    // changes byte 48, well inside the 350 stored bytes.
    crc[30 + std::strlen("data.txt") + 10] ^= 0x55;
    WriteBytes(areas.save / "crc.zip", crc);
    BuiltinCall damaged = CallBuiltin("zip_unzip", {"crc.zip", "out"});
    EXPECT_EQ(damaged.Number(), 0.0);
    EXPECT_TRUE(ConsoleMentions(damaged.console, "UNZIP: Failed to read compressed file entry data.txt"));
    // The extractions above all aimed at "out". The folder may be absent or empty, and the exists
    // check comes first because FilesBelow throws on a missing folder.
    EXPECT_TRUE(!fs::exists(areas.save / "out") || FilesBelow(areas.save / "out").empty());
}

// Entries go to their files as they unpack, and one extraction writes at most the limit in all: a
// small archive that unpacks to far more stops at the entry that passes it.
TEST_F(ZipBuiltins, AnArchiveThatUnpacksPastTheLimitStopsThere)
{
    MakeArchive(areas.save / "bomb.zip", "z.writestr('first.txt', 'f' * 100, zipfile.ZIP_DEFLATED)\n"
                                         "z.writestr('big.bin', bytes(8 << 20), zipfile.ZIP_DEFLATED)\n"
                                         "z.writestr('after.txt', 'a', zipfile.ZIP_DEFLATED)\n");
    // Shows that the archive itself is far below the limit set next, so only the unpacked size can
    // trigger the stop.
    ASSERT_LT(fs::file_size(areas.save / "bomb.zip"), 64u * 1024);
    const uint64_t saved = g_UnzipLimitBytes;
    g_UnzipLimitBytes = uint64_t{1} << 20;
    BuiltinCall call = CallBuiltin("zip_unzip", {"bomb.zip", "out"});
    g_UnzipLimitBytes = saved;
    // first.txt uses 100 bytes; the 8388608 of big.bin then pass 1048576. The part written for
    // big.bin must not remain, and after.txt is not reached.
    EXPECT_EQ(call.Number(), 1.0);
    EXPECT_EQ(FilesBelow(areas.save / "out"), (Texts{"first.txt"}));
    EXPECT_TRUE(ConsoleMentions(call.console,
                                "UNZIP: Stopped at entry big.bin: the archive unpacks to more than 1048576 bytes"));

    // Within the limit the same archive unpacks whole.
    BuiltinCall whole = CallBuiltin("zip_unzip", {"bomb.zip", "all"});
    EXPECT_EQ(whole.Number(), 3.0);
    EXPECT_EQ(FilesBelow(areas.save / "all"), (Texts{"after.txt", "big.bin", "first.txt"}));
    EXPECT_EQ(fs::file_size(areas.save / "all/big.bin"), 8u << 20);
}

TEST_F(ZipBuiltins, StatedSizesThatLieAreBounded)
{
    MakeArchive(areas.save / "sizes.zip", "z.writestr('small.txt', 'tiny')\n");
    const std::vector<uint8_t> good = ReadBytes(areas.save / "sizes.zip");
    struct Case {
        uint32_t statedSize;
        const char* message;
    };
    // Uncompressed size in the central directory: 24 bytes into its header.
    const Case cases[] = {{0xFFFFFFF0u, "is too large to extract"},
                          {0x7FFFFFF0u, "UNZIP: Failed to read compressed file entry small.txt"},
                          {2u, "UNZIP: Failed to read compressed file entry small.txt"}};
    // The entry really holds 4 bytes, so the cases state two sizes far above that and one below
    // it. Each starts from a fresh copy of the good archive.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.statedSize);
        std::vector<uint8_t> bytes = good;
        const size_t central = CentralHeader(bytes);
        // The patched field covers bytes 24 to 27 of the header; this also catches the "not found"
        // result of CentralHeader.
        ASSERT_LT(central + 28, bytes.size());
        std::memcpy(&bytes[central + 24], &k.statedSize, 4);
        WriteBytes(areas.save / "sizes.zip", bytes);
        BuiltinCall call = CallBuiltin("zip_unzip", {"sizes.zip", "out"});
        EXPECT_EQ(call.Number(), 0.0);
        EXPECT_TRUE(ConsoleMentions(call.console, k.message));
        EXPECT_FALSE(fs::exists(areas.save / "out/small.txt"));
    }
}
