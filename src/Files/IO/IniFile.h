#pragma once
// One ini text held as sections of key and value pairs, all byte strings. The parser accepts
// nearly any text; its rules decide what games read back from files written by hand. Lists are
// singly linked with new nodes at the front, so a parsed file is held in reverse order, and
// lookups compare names exactly and take the first match.

#include <cstdint>

struct IniKey {
    IniKey* next;
    char* key;
    char* value;
};

struct IniSection {
    IniSection* next;
    IniKey* keys;
    char* name;
};

class IniFile {
public:
    // An ini with no name, no text and no sections.
    IniFile();
    // Reads the named file from the save area when it is there, else from beside the game; a
    // missing file gives an empty ini. The load flag does not change the outcome.
    IniFile(const char* fileName, bool load);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // Parses the text in place of the current sections.
    void SetText(const char* text);
    // Builds the sections from the named file; false when it could not be read (a file larger
    // than the read limit leaves the ini empty and without a name, so it is never written over).
    bool Parse();

    IniSection* FindSection(const char* section) const;
    IniKey* FindKey(const char* section, const char* key) const;
    const char* ReadString(const char* section, const char* key, const char* defaultValue) const;
    int ReadInt(const char* section, const char* key, int defaultValue) const;
    float ReadFloat(const char* section, const char* key, float defaultValue) const;

    // Sets a value, making the section and key when absent; false for a null section or key.
    // ("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW") writes the file at once and stores nothing.
    bool WriteString(const char* section, const char* key, const char* value);
    bool DeleteKey(const char* section, const char* key);
    bool DeleteSection(const char* section);

    // The whole ini as a new text (tracked allocator; the caller frees it). When there were
    // changes and the ini has a file name, the text is first written to the save area.
    char* ToString();

private:
    // Blank (TAB, LF, CR, space) or a comment character ('#', ';'); false at or past the end.
    // Reads the text where it lies: only names, keys and values are copied out of it.
    bool ParseText(const char* text);
    bool IsBlankOrComment(int32_t position) const;
    void SkipBlanks();
    IniSection* ReadSection();
    IniKey* ReadKey();
    void FreeSections();

    char* m_fileName = nullptr;
    int32_t m_textLength = 0;
    IniSection* m_sections = nullptr;
    int32_t m_position = 0;
    const char* m_text = nullptr; // the text being parsed, null outside a parse
    int32_t m_lineCount = 0;
    uint8_t m_dirty = 0;
};
