// Feeds arbitrary text to the ini reader: the input is the ini text, then a section, a key and a
// value, each after a NUL. The named key is read back, written and deleted, the whole ini is
// written out and that text read again; nothing may read past a text, and a key of a plain name
// comes back through the written text.

#include "Files/IO/IniFile.h"
#include "Platform/MemoryManager.h"

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace {
bool IsPlainName(const std::string& name)
{
    if (name.empty())
        return false;
    for (const char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return true;
}

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    std::vector<std::string> parts(4);
    size_t part = 0;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && part + 1 < parts.size())
            ++part;
        else
            parts[part] += static_cast<char>(data[i]);
    }
    const char* section = parts[1].c_str();
    const char* key = parts[2].c_str();
    IniFile ini;
    ini.SetText(parts[0].c_str());
    ini.ReadString(section, key, "");
    ini.ReadInt(section, key, 0);
    ini.ReadFloat(section, key, 0.0f);
    ini.WriteString(section, key, parts[3].c_str());
    char* written = ini.ToString();
    ini.DeleteKey(section, key);
    ini.DeleteSection(section);
    IniFile again;
    again.SetText(written);
    // A key of a plain name that the game wrote must come back through the file, unless its
    // section's name is there more than once: writing keeps the held order, which is the reverse
    // of the text's, so the first section of a name read back is the last one written.
    if (IsPlainName(parts[1]) && IsPlainName(parts[2]) && parts[1] != "SYSTEM_COMMAND" &&
        Occurrences(written, "[" + parts[1] + "]\r\n") == 1 && again.FindKey(section, key) == nullptr)
        __builtin_trap();
    MemoryManager::Free(written);
    return 0;
}
