// Writes seed corpora for the text readers' fuzz targets, one folder each below the directory:
// ini/, json/, csv/, command_line/ and http_answer/, each input in its target's layout.

#include "Seed_File.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {
using Seeds = std::vector<std::pair<const char*, std::string>>;

// Saves each text as one file named after its seed. A failed folder or file turns the result false
// but does not stop the remaining seeds from being tried.
bool Write(const std::string& directory, const char* folder, const Seeds& seeds)
{
    const std::string path = directory + "/" + folder;
    std::error_code error;
    // With an error code this call does not throw, and a folder that already exists is no error,
    // so the corpus can be written again over itself.
    std::filesystem::create_directories(path, error);
    bool ok = !error;
    for (const auto& [name, text] : seeds)
        ok = SaveSeed(path, name, std::vector<uint8_t>(text.begin(), text.end())) && ok;
    return ok;
}

// The ini text, then the section, key and value the target writes, each after a NUL.
std::string IniInput(const std::string& text, const char* section, const char* key, const char* value)
{
    // Each NUL is added as a single char, since appending a C string stops at its own NUL. For the
    // same reason the section, key and value cannot hold one. An empty value leaves the input
    // ending in a NUL, as in key_across_lines.
    return text + '\0' + section + '\0' + key + '\0' + value;
}
} // namespace

int main(int argc, char** argv)
{
    const std::string directory = SeedDirectoryArgument(argc, argv);
    if (directory.empty())
        return 2;
    // Beside a plain file, the cases cover a byte order mark with CRLF line ends, a header that is
    // never closed and a key parted from its equals sign by a line break.
    bool ok = Write(directory, "ini",
                    {{"sections", IniInput("; settings\n[video]\nwidth=640\nheight = 480 # comment\n[audio]\n"
                                           "volume=\"0.5\"\nname='quoted \"value\"'\n",
                                           "video", "width", "800")},
                     {"bom_and_crlf", IniInput("\xEF\xBB\xBF[a]\r\nkey=value\r\n\r\n[b]\r\nx=1\r\n", "b", "x", "2")},
                     {"open_header", IniInput("[a]\nk=v\n[never closed\nk2=v2", "a", "k", "line\nbreak")},
                     {"key_across_lines", IniInput("[s]\nkey\n=value\nother=\n", "s", "other", "")}});
    // The first byte is 0 for four seeds and 1 for the decode ones. The zero needs the length
    // given, or the string would be empty. In decode_number the space after \x01 also ends the
    // escape, which would otherwise take in the digits.
    ok = Write(directory, "json",
               {{"object", std::string("\0", 1) + "{\"a\": 1, \"b\": [true, false, null], \"c\": {\"d\": \"text\"}}"},
                {"wide_integers", std::string("\0", 1) + "[9223372036854775807, -9223372036854775808, 1e308, 0.5]"},
                {"comments", std::string("\0", 1) + "/* a */ {\"x\": // b\n 2}"},
                {"escapes", std::string("\0", 1) + "\"\\u00e9\\n\\\"\\ud83d\\ude00\""},
                {"decode_object", "\x01{\"name\": \"zv\", \"list\": [1, 2, {\"deep\": [[]]}]}"},
                {"decode_array", "\x01[1, \"two\", 3.5]"},
                {"decode_number", "\x01 12.50 "}}) &&
         ok;
    // The nul seed passes its length because a NUL sits in the middle: four bytes before it, the
    // NUL and four after make 9.
    ok = Write(directory, "csv",
               {{"plain", "name,score\nzv,10\nother,20\n"},
                {"quotes", "\"a,b\",\"say \"\"hi\"\"\",c\r\n\"open,d\r\ne\"f,g\n"},
                {"ragged", "a\n\n\nb,c,d,e\r\r\nf,,\n"},
                {"nul", std::string("a,b\n\0c,d\n", 9)}}) &&
         ok;
    // Three seeds start with a program name; the flags seed starts straight with an option.
    ok = Write(directory, "command_line",
               {{"game", "zorvane -game \"my game/data.win\" -output log.txt extra"},
                {"numbers", "zorvane -sleepmargin 4 -unziplimit 64 -filelimit 1 -httptimeout 30 -profiledump 10 out"},
                {"open_quote", "zorvane -dir \"unfinished -debug"},
                {"flags", "-headless -noaudio -debug -trace -vmtrace -record rec.bin -playback rec.bin"}}) &&
         ok;
    // The length 25 is 17 for the header, 4 for the two line ends and 4 for the body, whose second
    // byte is a NUL. Change it along with the text.
    ok = Write(directory, "http_answer",
               {{"text", "Content-Type: text/plain\r\nContent-Length: 5\r\n\r\nhello"},
                {"headers_only", "Set-Cookie: a=b\r\nX-Empty: \r\nNoSeparator\r\n"},
                {"binary_body", std::string("Content-Length: 4\r\n\r\n\x01\0\x02\x03", 25)}}) &&
         ok;
    return SeedsWrittenStatus(ok, directory);
}
