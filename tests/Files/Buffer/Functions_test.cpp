// The buffer built-ins as scripts call them. Expected digests, CRCs, Base64 texts and zlib streams
// were computed with python3's hashlib, zlib and base64 modules when the tests were written.
#include "BufferFixture.h"
#include "support/BuiltinHarness.h"
#include "support/FileAreas.h"
#include "Files/Buffer/Buffer_Functions.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Function.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {
// Fixture for calling the built-ins by name. Input buffers are filled through buffer_write, and
// results are checked against the raw IBuffer fields, so a test sees both what a script gets and
// what is stored.
class BufferFunctions : public BufferFamilyTest {
protected:
    // Allocates exactly bytes.size() bytes and fills them one buffer_write at a time. The cursor
    // therefore ends behind the last byte and the used size equals the byte count, which calls
    // with size -1 depend on.
    static int32_t WithBytes(const std::vector<uint8_t>& bytes, int32_t kind = BUFFER_FIXED)
    {
        const int32_t id = Create(static_cast<int32_t>(bytes.size()), kind);
        for (uint8_t b : bytes)
            CallBuiltin("buffer_write", {id, BUFFER_U8, static_cast<int>(b)});
        return id;
    }
    // Copies all m_Size bytes, not just the used ones, so unwritten zeros show up in comparisons.
    // The id must belong to a live buffer, because the pointer is dereferenced without a check.
    static std::vector<uint8_t> Bytes(int32_t id)
    {
        const IBuffer* buffer = GetIBuffer(id);
        return {buffer->m_pData, buffer->m_pData + buffer->m_Size};
    }
};
} // namespace

TEST_F(BufferFunctions, TableHandsOutLowestSlotsAndGrows)
{
    EXPECT_EQ(Create(4, BUFFER_GROW), 0);
    EXPECT_EQ(Buffer_TableLength(), 32);
    // Ids 1 to 31 fill the 32 slots beside id 0; creating id 32 needs a 33rd slot and doubles the
    // table to 64.
    for (int32_t i = 1; i < 33; ++i)
        EXPECT_EQ(Create(1, BUFFER_FIXED), i);
    EXPECT_EQ(Buffer_TableLength(), 64);
    CallBuiltin("buffer_delete", {3});
    EXPECT_EQ(CallBuiltin("buffer_exists", {3}).Number(), 0.0);
    // The freed slot 3 is handed out again before any higher one, so a script may see an old id
    // come back for a new buffer.
    EXPECT_EQ(Create(1, BUFFER_FIXED), 3);
    int32_t highest = 0;
    int32_t length = 0;
    // Ids 0 to 32 are live once the gap at 3 is filled: 33 buffers, with 32 as the highest id.
    EXPECT_EQ(CountBuffers(&highest, &length), 33);
    EXPECT_EQ(highest, 32);
}

TEST_F(BufferFunctions, CreationAndIdErrors)
{
    struct Case {
        const char* name;
        std::vector<BuiltinArg> args;
        double result; // NaN: undefined
        std::vector<std::string> errors;
    };
    const double undefined = std::numeric_limits<double>::quiet_NaN();
    // None of these rows leaves a buffer behind, so id 9 stays unused throughout. The failure
    // result differs by built-in: some give undefined and others -1, and several report no error
    // at all for a bad id.
    const Case cases[] = {
        {"buffer_create", {-1, 1, 1}, undefined, {"buffer_create: Illegal size -1"}},
        {"buffer_create", {16, 1, 0}, undefined, {"buffer_create: Illegal alignment size 0"}},
        {"buffer_create", {16, 1, 2000}, undefined, {"buffer_create: Illegal alignment size 2000"}},
        {"buffer_write", {9, 1, 1}, -1, {"Illegal Buffer Index 9"}},
        {"buffer_read", {9, 1}, undefined, {"Illegal Buffer Index 9"}},
        {"buffer_seek", {9, 0, 0}, -1, {"Illegal Buffer Index 9"}},
        {"buffer_get_size", {9}, -1, {"Illegal Buffer Index 9"}},
        {"buffer_delete", {9}, undefined, {}},
        {"buffer_exists", {BuiltinArg::Raw(KIND_UNDEFINED)}, 0, {}},
        {"buffer_get_type", {9}, -1, {}},
        {"buffer_get_alignment", {9}, -1, {}},
        {"buffer_copy", {9, 0, 1, 0, 0}, undefined, {"Illegal Source Buffer Index 9"}},
        {"buffer_compress", {9, 0, -1}, -1, {"Error in buffer_compress(): Illegal Buffer Index"}},
        {"buffer_decompress", {9}, -1, {"Error in buffer_decompress(): Illegal Buffer Index"}},
        {"buffer_sizeof", {11}, 0, {}},
        {"buffer_sizeof", {12}, 8, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BuiltinCall call = CallBuiltin(c.name, c.args);
        // NaN never equals itself, so the marker has to be found with isnan; a plain comparison
        // would send these rows to the numeric check.
        if (std::isnan(c.result))
            EXPECT_EQ(call.Kind(), KIND_UNDEFINED);
        else
            EXPECT_EQ(call.Number(), c.result);
        // The whole list is compared, so a row with empty braces also proves that the call raised
        // no error.
        EXPECT_EQ(call.errors, c.errors);
    }
    const BuiltinCall unknown = CallBuiltin("buffer_create", {100, 7, 1});
    EXPECT_EQ(unknown.errors, (std::vector<std::string>{"Unknown buffer type, should be one of buffer_fixed, "
                                                        "buffer_grow, buffer_wrap, buffer_fast, buffer_vbuffer"}));
    // Whatever the refused call returned, it must not name a live buffer.
    EXPECT_EQ(CallBuiltin("buffer_exists", {unknown.Number()}).Number(), 0.0);
    // Alignment 3 is accepted but stored as 4, as the buffer_get_alignment check below shows.
    const int32_t a = Create(4, BUFFER_WRAP, 3);
    // An id passed as text is converted to a number before the lookup.
    EXPECT_EQ(CallBuiltin("buffer_exists", {std::to_string(a).c_str()}).Number(), 1.0);
    EXPECT_EQ(CallBuiltin("buffer_get_type", {a}).Number(), BUFFER_WRAP);
    EXPECT_EQ(CallBuiltin("buffer_get_alignment", {a}).Number(), 4);
    EXPECT_EQ(CallBuiltin("buffer_copy", {a, 0, 1, a, 0}).errors,
              (std::vector<std::string>{"Source and Destination buffers can't be the same"}));
}

TEST_F(BufferFunctions, ReadPastTheEndAndUsedSize)
{
    const int32_t id = Create(2, BUFFER_FIXED);
    // Four bytes are asked of a two-byte buffer: the script gets 0 plus an error, not undefined.
    const BuiltinCall past = CallBuiltin("buffer_read", {id, BUFFER_U32});
    EXPECT_EQ(past.Number(), 0.0);
    EXPECT_EQ(past.errors, (std::vector<std::string>{"Attempting to read from outside the buffer, returning 0"}));
    // Type 0 is no data type, and reading it stays silent; the error above is only for running
    // past the end.
    EXPECT_TRUE(CallBuiltin("buffer_read", {id, 0}).errors.empty());
    // Poking one byte at offset 1 raises the used size to 1 + 1 = 2.
    CallBuiltin("buffer_poke", {id, 1, BUFFER_U8, 9});
    const BuiltinCall peeked = CallBuiltin("buffer_peek", {id, 1, BUFFER_U8});
    EXPECT_EQ(peeked.Kind(), KIND_INT32);
    EXPECT_EQ(peeked.result.v32, 9);
    // Offset 2 is the first one past the two bytes; peek answers undefined here, where buffer_read
    // gives 0.
    EXPECT_EQ(CallBuiltin("buffer_peek", {id, 2, BUFFER_U8}).Kind(), KIND_UNDEFINED);
    CallBuiltin("buffer_set_used_size", {id, 0});
    // Asking for 0 does not empty the buffer: the used size reads 2, which is also the full size.
    EXPECT_EQ(GetIBuffer(id)->m_UsedSize, 2);
    EXPECT_EQ(CallBuiltin("buffer_set_used_size", {id, -1}).errors,
              (std::vector<std::string>{"Illegal size passed to buffer_set_used_size -1"}));
    EXPECT_EQ(CallBuiltin("buffer_get_address", {id}).Kind(), KIND_PTR);
}

TEST_F(BufferFunctions, ChecksumsMatchHashlibAndZlib)
{
    const int32_t abc = WithBytes({'a', 'b', 'c'});
    std::vector<uint8_t> counting;
    // The cast keeps the low eight bits, so the 1024 bytes are the run 0 to 255 four times over.
    for (int i = 0; i < 1024; ++i)
        counting.push_back(static_cast<uint8_t>(i));
    const int32_t big = WithBytes(counting);
    const int32_t wrap = WithBytes({1, 2, 3, 4}, BUFFER_WRAP);
    struct Case {
        const char* name;
        std::vector<BuiltinArg> args;
        std::string text; // empty: compare the number
        double number;
    };
    // The CRC is returned without zlib's final inversion: for "abc" zlib gives 891568578, and
    // 4294967295 - 891568578 = 3403398717. That is also why empty input gives 4294967295 and not
    // 0. On the four-byte wrap buffer, offsets 2, 6 and -2 all reduce to 2, so the three wrap rows
    // hash the same sequence 3 4 1 2.
    const Case cases[] = {
        {"buffer_md5", {abc, 0, -1}, "900150983cd24fb0d6963f7d28e17f72", 0},
        {"buffer_sha1", {abc, 0, -1}, "a9993e364706816aba3e25717850c26c9cd0d89d", 0},
        {"buffer_crc32", {abc, 0, -1}, "", 3403398717.0},
        {"buffer_md5", {big, 0, -1}, "b2ea9f7fcea831a4a63b213f41a8855b", 0},
        {"buffer_sha1", {big, 0, -1}, "5b00669c480d5cffbdfa8bdba99561160f2d1b77", 0},
        {"buffer_crc32", {big, 0, -1}, "", 1223996377.0},
        {"buffer_sha1", {abc, 0, 0}, "da39a3ee5e6b4b0d3255bfef95601890afd80709", 0},
        {"buffer_crc32", {abc, 0, 0}, "", 4294967295.0},
        {"buffer_md5", {abc, 1, 0}, "d41d8cd98f00b204e9800998ecf8427e", 0},
        {"buffer_md5", {wrap, 2, 4}, "e94e7ee783c0aee87d19d87f071fa2fd", 0}, // 3 4 1 2
        {"buffer_sha1", {wrap, 6, 4}, "774f62c3cbea16ae55afda97ae9f85f65d9c594a", 0},
        {"buffer_crc32", {wrap, -2, 4}, "", 1007843260.0},
        {"buffer_md5", {abc, 5, 99}, "4a8a08f09d37b73795649038408b5f33", 0}, // clamped to "c"
    };
    for (const Case& c : cases) {
        // Several rows share a built-in, so the offset is added to tell them apart in a failure
        // message.
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.args[1].Make().val));
        const BuiltinCall call = CallBuiltin(c.name, c.args);
        if (c.text.empty())
            EXPECT_EQ(call.Number(), c.number);
        else
            EXPECT_EQ(call.Text(), c.text);
    }
}

TEST_F(BufferFunctions, Base64RoundTripsAndRejectsEmptyText)
{
    const int32_t ab = WithBytes({'a', 'b'});
    EXPECT_EQ(CallBuiltin("buffer_base64_encode", {ab, 0, -1}).Text(), "YWI=");
    EXPECT_EQ(CallBuiltin("buffer_base64_encode", {ab, 0, 0}).Text(), "");
    // Decoding makes a new buffer and returns its id; a negative result means failure, hence the
    // check before the id is used.
    const int32_t decoded = static_cast<int32_t>(CallBuiltin("buffer_base64_decode", {"aGVsbG8gd29ybGQ="}).Number());
    ASSERT_GE(decoded, 0);
    EXPECT_EQ(CallBuiltin("buffer_get_type", {decoded}).Number(), BUFFER_GROW);
    // Bytes returns the full size, so this also proves that the new grow buffer is exactly 11
    // bytes long with no spare room.
    EXPECT_EQ(Bytes(decoded), (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}));
    EXPECT_EQ(CallBuiltin("buffer_base64_decode", {""}).Number(), -1.0);
    // Padding alone decodes to no bytes and is refused just like empty text.
    EXPECT_EQ(CallBuiltin("buffer_base64_decode", {"===="}).Number(), -1.0);
    // Into a fixed buffer only what fits lands.
    const int32_t small = Create(4, BUFFER_FIXED);
    // Starting at offset 2 of 4 leaves room for two of the eleven decoded bytes.
    CallBuiltin("buffer_base64_decode_ext", {small, "aGVsbG8gd29ybGQ=", 2});
    EXPECT_EQ(Bytes(small), (std::vector<uint8_t>{0, 0, 'h', 'e'}));
}

TEST_F(BufferFunctions, CompressionRoundTripsAndBadStreamsFail)
{
    const int32_t wrap = Create(64, BUFFER_WRAP, 4);
    // With alignment 4 there are 16 places per lap, so 64 writes go round four times and only the
    // values for i = 48 to 63 remain.
    for (int i = 0; i < 64; ++i)
        CallBuiltin("buffer_write", {wrap, BUFFER_U8, i % 5});
    // Size -1 means the used bytes, not the 64 allocated. The new buffer takes its kind and
    // alignment from the source.
    const int32_t packed = static_cast<int32_t>(CallBuiltin("buffer_compress", {wrap, 0, -1}).Number());
    ASSERT_GE(packed, 0);
    EXPECT_EQ(CallBuiltin("buffer_get_type", {packed}).Number(), BUFFER_WRAP);
    EXPECT_EQ(CallBuiltin("buffer_get_alignment", {packed}).Number(), 4);
    EXPECT_LT(GetIBuffer(packed)->m_Size, 64);
    const int32_t unpacked = static_cast<int32_t>(CallBuiltin("buffer_decompress", {packed}).Number());
    ASSERT_GE(unpacked, 0);
    // Byte writes land on every fourth byte; the used bytes end after the last one, at 61.
    std::vector<uint8_t> used = Bytes(wrap);
    used.resize(61);
    EXPECT_EQ(Bytes(unpacked), used);

    // zlib.compress(b"hello " * 20) from python3, whole and cut short.
    const int32_t stream =
        static_cast<int32_t>(CallBuiltin("buffer_base64_decode", {"eJzLSM3JyVfIoDsJAHe6LBE="}).Number());
    const BuiltinCall inflated = CallBuiltin("buffer_decompress", {stream});
    ASSERT_GE(inflated.Number(), 0);
    const int32_t out = static_cast<int32_t>(inflated.Number());
    // "hello " is 6 bytes, and 6 * 20 = 120; the output is sized by the stream, not by the input
    // buffer.
    EXPECT_EQ(GetIBuffer(out)->m_Size, 120);
    EXPECT_EQ(CallBuiltin("buffer_md5", {out, 0, 120}).Text(), "cb28a662e8be0b30fe1dc16ed2e6b34a");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(GetIBuffer(out)->m_pData), 12), "hello hello ");
    // The Base64 text itself is valid, so the failure must come from inflate meeting the end of
    // its input too early.
    const int32_t cut = static_cast<int32_t>(CallBuiltin("buffer_base64_decode", {"eJzLSM3JyVfIoDs="}).Number());
    const BuiltinCall truncated = CallBuiltin("buffer_decompress", {cut});
    EXPECT_EQ(truncated.Number(), -1.0);
    ASSERT_FALSE(truncated.console.empty());
    // rfind with position 0 matches only at the start, so the text after the prefix is left open.
    EXPECT_EQ(truncated.console[0].rfind("inflate failed with error:", 0), 0u);
    const int32_t junk = WithBytes({1, 2, 3, 4, 5});
    EXPECT_EQ(CallBuiltin("buffer_decompress", {junk}).Number(), -1.0);
    // A buffer with no used bytes has nothing to compress and gives -1.
    EXPECT_EQ(CallBuiltin("buffer_compress", {Create(0, BUFFER_GROW), 0, -1}).Number(), -1.0);
}

TEST_F(BufferFunctions, FilesStayInTheSaveAreaAndLoadFromEither)
{
    FileAreas areas;
    {
        // The inner scope closes the stream, so all 100 bytes are on disk before buffer_load opens
        // the file.
        std::ofstream bundle(areas.game / "data.bin", std::ios::binary);
        for (int i = 0; i < 100; ++i)
            bundle.put(static_cast<char>(i));
    }
    const int32_t loaded = static_cast<int32_t>(CallBuiltin("buffer_load", {"data.bin"}).Number());
    ASSERT_GE(loaded, 0);
    EXPECT_EQ(GetIBuffer(loaded)->m_Size, 100);
    EXPECT_EQ(GetIBuffer(loaded)->m_UsedSize, 100);
    // After a load the cursor stands at the start, although the used size already covers the whole
    // file.
    EXPECT_EQ(GetIBuffer(loaded)->m_Position, 0);

    const int32_t fixed = Create(10, BUFFER_FIXED);
    // From offset 4 only six of the file's 100 bytes fit, 0 to 5; the first four bytes keep their
    // zeros.
    CallBuiltin("buffer_load_ext", {fixed, "data.bin", 4});
    EXPECT_EQ(Bytes(fixed), (std::vector<uint8_t>{0, 0, 0, 0, 0, 1, 2, 3, 4, 5}));
    // Source offset 200 lies beyond the 100-byte file and is pulled back to its last byte, whose
    // value is 99.
    CallBuiltin("buffer_load_partial", {fixed, "data.bin", 200, 5, 0});
    EXPECT_EQ(Bytes(fixed)[0], 99);

    // The save area shadows the game's files.
    const int32_t three = WithBytes({7, 8, 9});
    CallBuiltin("buffer_save", {three, "data.bin"});
    EXPECT_EQ(std::filesystem::file_size(areas.save / "data.bin"), 3u);
    // Both areas now hold a data.bin; getting three bytes and not 100 shows which one is looked up
    // first.
    const int32_t again = static_cast<int32_t>(CallBuiltin("buffer_load", {"data.bin"}).Number());
    EXPECT_EQ(Bytes(again), (std::vector<uint8_t>{7, 8, 9}));
    // Five bytes are asked for from offset 1, but only two are left, so the file gets two.
    CallBuiltin("buffer_save_ext", {three, "part.bin", 1, 5});
    EXPECT_EQ(std::filesystem::file_size(areas.save / "part.bin"), 2u);
    // Nothing was written to this buffer, so its used size is 0 and the file is empty: buffer_save
    // goes by used size, not by the four allocated bytes.
    CallBuiltin("buffer_save", {Create(4, BUFFER_FIXED), "empty.bin"});
    EXPECT_EQ(std::filesystem::file_size(areas.save / "empty.bin"), 0u);

    // A web address, an absent file, a path climbing out with ../ and an absolute path all fail
    // alike: -1, with the message as the last console line.
    for (const char* name : {"https://example.com/x", "missing.bin", "../outside.bin", "/etc/passwd"}) {
        SCOPED_TRACE(name);
        const BuiltinCall call = CallBuiltin("buffer_load", {name});
        EXPECT_EQ(call.Number(), -1.0);
        ASSERT_FALSE(call.console.empty());
        EXPECT_EQ(call.console.back(), std::string("ERROR!!! :: Failed to open file: ") + name + " for buffer_load()");
    }
    CallBuiltin("buffer_save", {three, "../escape.bin"});
    // A save path with ../ must leave no file in the root directory.
    EXPECT_FALSE(std::filesystem::exists(areas.root / "escape.bin"));
}
