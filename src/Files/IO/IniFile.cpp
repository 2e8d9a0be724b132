/*
 * Turns ini text into linked lists of sections and keys, answers lookups and edits on those lists,
 * and prints them back as text. A parse walks the text once with a shared cursor, m_position,
 * which each reading step leaves where the next one starts. Nodes own their strings, so the text
 * can be freed once it is parsed. Edits change memory only and set m_dirty; ToString alone writes
 * the file and then clears that flag.
 */
#include "Files/IO/IniFile.h"

#include "Files/Support/LoadSave.h"
#include "Platform/MemoryManager.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {
char* CopyText(const char* text, size_t length)
{
    auto* copy = static_cast<char*>(MemoryManager::Alloc(length + 1, __FILE__, __LINE__, false));
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// Takes over the key string. The value is not set here and must start out null: ReadKey can free
// the node, and WriteString frees its value, before one is stored.
IniKey* NewKey(char* key)
{
    auto* node = static_cast<IniKey*>(MemoryManager::Alloc(sizeof(IniKey), __FILE__, __LINE__, true));
    node->key = key;
    return node;
}

void FreeKey(IniKey* node)
{
    MemoryManager::Free(node->key);
    MemoryManager::Free(node->value);
    MemoryManager::Free(node);
}

IniSection* NewSection(char* name)
{
    auto* node = static_cast<IniSection*>(MemoryManager::Alloc(sizeof(IniSection), __FILE__, __LINE__, true));
    node->name = name;
    return node;
}

void FreeSection(IniSection* node)
{
    while (IniKey* key = node->keys) {
        node->keys = key->next;
        FreeKey(key);
    }
    MemoryManager::Free(node->name);
    MemoryManager::Free(node);
}

bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// What of a value the reader can take back: a line end would end the value and spill the rest
// into the next key, so the value is written up to its first line end.
size_t WritableValueLength(const char* value)
{
    return std::strcspn(value, "\r\n");
}

// Values are written in double quotes; one holding a double quote but no single quote is written
// in single quotes, which the reader accepts too, so it reads back whole.
char QuoteFor(const char* value, size_t length)
{
    bool hasDouble = std::memchr(value, '"', length) != nullptr;
    bool hasSingle = std::memchr(value, '\'', length) != nullptr;
    return hasDouble && !hasSingle ? '\'' : '"';
}

// Moves out past the copied bytes and checks no bound, so ToString has to count beforehand every
// byte it appends.
void Append(char*& out, const char* text, size_t length)
{
    std::memcpy(out, text, length);
    out += length;
}
} // namespace

IniFile::IniFile() = default;

// The result of the parse is dropped. After a failed read the object is still usable, and unless
// the file was over the limit it keeps its name for a later write.
IniFile::IniFile(const char* fileName, bool)
{
    if (fileName == nullptr)
        return;
    m_fileName = KKStrDup(fileName);
    Parse();
}

// Pending edits are not written here; they are lost unless ToString or the flush command ran
// first.
IniFile::~IniFile()
{
    FreeSections();
    MemoryManager::Free(m_fileName);
}

void IniFile::FreeSections()
{
    while (IniSection* section = m_sections) {
        m_sections = section->next;
        FreeSection(section);
    }
}

// Null leaves the present sections alone, while an empty text clears them. m_dirty is not touched,
// so new text alone causes no write.
void IniFile::SetText(const char* text)
{
    if (text != nullptr)
        ParseText(text);
}

bool IniFile::Parse()
{
    if (m_fileName == nullptr)
        return false;
    // A file too large to read is never written over by what the game writes into the empty ini
    // it gets instead.
    if (!LoadSave_WithinReadLimit(m_fileName, true)) {
        MemoryManager::Free(m_fileName);
        m_fileName = nullptr;
        return false;
    }
    int32_t size = 0;
    char* text = LoadSave_ReadGameFile(m_fileName, &size);
    if (text == nullptr)
        return false;
    const bool parsed = ParseText(text);
    MemoryManager::Free(text);
    return parsed;
}

bool IniFile::ParseText(const char* text)
{
    // Positions are int32_t, so a longer text is turned down, and that happens before the old
    // sections are freed.
    size_t length = std::strlen(text);
    if (length > static_cast<size_t>(INT32_MAX))
        return false;

    FreeSections();
    m_text = text;
    m_textLength = static_cast<int32_t>(length);
    m_position = 0;
    m_lineCount = 0;
    if (m_textLength >= 3 && std::memcmp(m_text, "\xEF\xBB\xBF", 3) == 0)
        m_position = 3;

    // Everything before the first section header is ignored.
    IniSection* current = ReadSection();
    m_sections = current;
    while (current != nullptr && m_position < m_textLength) {
        // A null from ReadKey means a header, the end of the text or a dropped key. A dropped key
        // has already moved the cursor past its '=', so the loop cannot stall. Keys go in at the
        // front: after "x=1" and "x=2" a lookup finds 2.
        if (IniKey* key = ReadKey()) {
            key->next = current->keys;
            current->keys = key;
        } else if (m_position < m_textLength && m_text[m_position] == '[') {
            // A header that never closes ends the parse.
            current = ReadSection();
            if (current == nullptr)
                break;
            // A repeated header makes a second node in front of the first, and lookups then see
            // only the later one's keys.
            current->next = m_sections;
            m_sections = current;
        }
    }

    m_text = nullptr;
    m_textLength = 0;
    m_position = 0;
    return true;
}

bool IniFile::IsBlankOrComment(int32_t position) const
{
    if (position < 0 || position >= m_textLength)
        return false;
    char c = m_text[position];
    return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '#' || c == ';';
}

// A comment runs to its line's end wherever it starts among blanks; line feeds are counted so a
// key can tell that its value is missing.
void IniFile::SkipBlanks()
{
    while (IsBlankOrComment(m_position)) {
        if (m_text[m_position] == '#' || m_text[m_position] == ';')
            while (m_position < m_textLength && !IsLineEnd(m_text[m_position]))
                ++m_position;
        if (m_position < m_textLength) {
            if (m_text[m_position] == '\n')
                ++m_lineCount;
            ++m_position;
        }
    }
}

// The name is everything between '[' and the next ']', line ends included. The rest of the
// header's line is read as key text.
IniSection* IniFile::ReadSection()
{
    SkipBlanks();
    while (m_position < m_textLength && m_text[m_position] != '[')
        ++m_position;
    if (m_position >= m_textLength)
        return nullptr;
    int32_t start = m_position + 1;
    int32_t end = start;
    while (end < m_textLength && m_text[end] != ']')
        ++end;
    if (end >= m_textLength)
        return nullptr;
    m_position = end + 1;
    return NewSection(CopyText(m_text + start, static_cast<size_t>(end - start)));
}

// The key runs to the next '=', across line ends if need be; a text with no '=' left holds no
// more keys. A key whose value is not on its own line is dropped.
IniKey* IniFile::ReadKey()
{
    SkipBlanks();
    if (m_position >= m_textLength || m_text[m_position] == '[')
        return nullptr;
    int32_t start = m_position;
    int32_t equals = start;
    while (equals < m_textLength && m_text[equals] != '=')
        ++equals;
    if (equals >= m_textLength) {
        m_position = m_textLength;
        return nullptr;
    }
    int32_t end = equals;
    // Trailing '#' and ';' are cut as well as blanks: for "a# =1" end moves from 3 back to 1 and
    // the key is "a".
    while (end > start && IsBlankOrComment(end - 1))
        --end;
    IniKey* node = NewKey(CopyText(m_text + start, static_cast<size_t>(end - start)));
    m_position = equals + 1;

    // Skipping blanks after '=' can run into the next line, which a changed count shows. In "a="
    // LF "b=2" the count rises by one, a is freed, and the cursor stands on b for the next call.
    // An "a=" that ends the text passes no line feed and keeps an empty value.
    int32_t lines = m_lineCount;
    SkipBlanks();
    if (m_lineCount != lines) {
        FreeKey(node);
        return nullptr;
    }

    char first = m_position < m_textLength ? m_text[m_position] : '\0';
    if (first == '"' || first == '\'') {
        int32_t valueStart = m_position + 1;
        int32_t valueEnd = valueStart;
        // There are no escapes: the value ends at the same quote character, a line end or the end
        // of the text, so ';' and '#' are ordinary characters here.
        while (valueEnd < m_textLength && m_text[valueEnd] != first && !IsLineEnd(m_text[valueEnd]))
            ++valueEnd;
        node->value = CopyText(m_text + valueStart, static_cast<size_t>(valueEnd - valueStart));
        m_position = valueEnd;
        // The rest of the line after a closing quote is thrown away; otherwise the quote and what
        // follows would be read as the next key.
        if (valueEnd < m_textLength && m_text[valueEnd] == first)
            while (m_position < m_textLength && !IsLineEnd(m_text[m_position]))
                ++m_position;
    } else {
        int32_t valueStart = m_position;
        int32_t valueEnd = valueStart;
        while (valueEnd < m_textLength && !IsLineEnd(m_text[valueEnd]) && m_text[valueEnd] != '#' &&
               m_text[valueEnd] != ';')
            ++valueEnd;
        // Set before the trimming, so the next read goes on from the comment mark or line end. "a
        // = 1 2 ; c" gives "1 2": the inner space stays, the one before ';' goes.
        m_position = valueEnd;
        while (valueEnd > valueStart && (m_text[valueEnd - 1] == ' ' || m_text[valueEnd - 1] == '\t'))
            --valueEnd;
        node->value = CopyText(m_text + valueStart, static_cast<size_t>(valueEnd - valueStart));
    }
    return node;
}

IniSection* IniFile::FindSection(const char* section) const
{
    if (section == nullptr)
        return nullptr;
    for (IniSection* node = m_sections; node != nullptr; node = node->next)
        if (std::strcmp(node->name, section) == 0)
            return node;
    return nullptr;
}

IniKey* IniFile::FindKey(const char* section, const char* key) const
{
    IniSection* node = FindSection(section);
    if (node == nullptr || key == nullptr)
        return nullptr;
    for (IniKey* entry = node->keys; entry != nullptr; entry = entry->next)
        if (std::strcmp(entry->key, key) == 0)
            return entry;
    return nullptr;
}

// The string still belongs to the ini, and writing or deleting the key frees it. The default is
// used only when the key is absent; an empty value comes back as an empty string.
const char* IniFile::ReadString(const char* section, const char* key, const char* defaultValue) const
{
    IniKey* node = FindKey(section, key);
    return node != nullptr ? node->value : defaultValue;
}

int IniFile::ReadInt(const char* section, const char* key, int defaultValue) const
{
    IniKey* node = FindKey(section, key);
    if (node == nullptr)
        return defaultValue;
    // Text that does not start with a number gives 0, not the default, and "12abc" gives 12. The
    // clamps matter where long is wider than int: 3000000000 becomes INT_MAX.
    long value = std::strtol(node->value, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

float IniFile::ReadFloat(const char* section, const char* key, float defaultValue) const
{
    IniKey* node = FindKey(section, key);
    return node != nullptr ? static_cast<float>(std::strtod(node->value, nullptr)) : defaultValue;
}

bool IniFile::WriteString(const char* section, const char* key, const char* value)
{
    // Set before the flush command is looked at, so a flush writes a named ini even when nothing
    // has changed.
    m_dirty = 1;
    if (section != nullptr && std::strcmp(section, "SYSTEM_COMMAND") == 0) {
        if (key != nullptr && value != nullptr && std::strcmp(key, "INI_FILE_FLUSH") == 0 &&
            std::strcmp(value, "NOW") == 0)
            MemoryManager::Free(ToString());
        return true;
    }
    if (section == nullptr || key == nullptr)
        return false;

    IniKey* node = FindKey(section, key);
    if (node == nullptr) {
        IniSection* owner = FindSection(section);
        if (owner == nullptr) {
            owner = NewSection(KKStrDup(section));
            owner->next = m_sections;
            m_sections = owner;
        }
        node = NewKey(KKStrDup(key));
        node->next = owner->keys;
        owner->keys = node;
    }
    // Null is stored as an empty string, which keeps the rule that a listed key has a value;
    // ReadInt, ReadFloat and ToString use it unchecked.
    MemoryManager::Free(node->value);
    node->value = KKStrDup(value != nullptr ? value : "");
    return true;
}

bool IniFile::DeleteKey(const char* section, const char* key)
{
    IniSection* owner = FindSection(section);
    if (owner == nullptr || key == nullptr)
        return false;
    // link is the address of the pointer leading to the node, so the head of the list needs no
    // case of its own. Only the first match goes: with "x=1" and "x=2" parsed, deleting x once
    // leaves 1 to be found.
    for (IniKey** link = &owner->keys; *link != nullptr; link = &(*link)->next) {
        IniKey* node = *link;
        if (std::strcmp(node->key, key) == 0) {
            *link = node->next;
            FreeKey(node);
            m_dirty = 1;
            return true;
        }
    }
    return false;
}

bool IniFile::DeleteSection(const char* section)
{
    if (section == nullptr)
        return false;
    for (IniSection** link = &m_sections; *link != nullptr; link = &(*link)->next) {
        IniSection* node = *link;
        if (std::strcmp(node->name, section) == 0) {
            *link = node->next;
            FreeSection(node);
            m_dirty = 1;
            return true;
        }
    }
    return false;
}

char* IniFile::ToString()
{
    // This pass must count exactly what the next one appends: 4 bytes around a section name
    // (brackets, CR, LF) and 5 around a key ('=', two quotes, CR, LF). Section a with x=1 takes 5
    // + 7 = 12 bytes.
    uint64_t size = 0;
    for (const IniSection* section = m_sections; section != nullptr; section = section->next) {
        size += std::strlen(section->name) + 4;
        for (const IniKey* key = section->keys; key != nullptr; key = key->next)
            size += std::strlen(key->key) + WritableValueLength(key->value) + 5;
    }

    auto* text = static_cast<char*>(MemoryManager::Alloc(size + 1, __FILE__, __LINE__, false));
    char* out = text;
    for (const IniSection* section = m_sections; section != nullptr; section = section->next) {
        Append(out, "[", 1);
        Append(out, section->name, std::strlen(section->name));
        Append(out, "]\r\n", 3);
        for (const IniKey* key = section->keys; key != nullptr; key = key->next) {
            size_t valueLength = WritableValueLength(key->value);
            char quote = QuoteFor(key->value, valueLength);
            Append(out, key->key, std::strlen(key->key));
            Append(out, "=", 1);
            Append(out, &quote, 1);
            Append(out, key->value, valueLength);
            Append(out, &quote, 1);
            Append(out, "\r\n", 2);
        }
    }
    *out = '\0';

    // The save-area write makes the file's parent directories inside the save area itself.
    if (m_dirty != 0 && m_fileName != nullptr) {
        if (size <= UINT32_MAX)
            LoadSave_WriteSaveFile(m_fileName, text, static_cast<uint32_t>(size));
        m_dirty = 0;
    }
    return text;
}
