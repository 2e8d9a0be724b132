/*
 * Supplies the signature rows of the file_ and ini_ built-ins as a constant table. Joined() copies
 * the rows into the full list and sorts them there, so their order here is only for the reader.
 * The second column is parsed by CountNames and the other texts are not: a comma there starts a
 * new argument, so "source name, destination name" means two. An empty second column, as for
 * ini_close, means a call passes nothing.
 */
#include "Files/Function/Function_Signatures_Tables.h"

namespace {
// The signatures of text, binary and ini files.
constexpr BuiltinSignature kSignatures[] = {
    {"file_attributes", "file name, attribute mask",
     "the file's attribute bits that are in the mask (0 when none or when the file does not exist)",
     "Whether a file has the given attributes."},
    {"file_bin_close", "id", "none", "Closes a binary file."},
    {"file_bin_open", "file name, mode", "id, or -1", "Opens a binary file (0 read, 1 write, 2 both)."},
    {"file_bin_position", "id", "the position", "The read and write position."},
    {"file_bin_read_byte", "id", "the next byte, 0 to 255", "Reads a byte."},
    {"file_bin_rewrite", "id", "empties the file", "Empties the file and starts again."},
    {"file_bin_seek", "id, position", "none", "Moves the position."},
    {"file_bin_size", "id", "the size", "The size of the file in bytes."},
    {"file_bin_write_byte", "id, byte", "none", "Writes a byte."},
    {"file_copy", "source name, destination name", "0 on success, -1 on failure", "Copies a file into the save area."},
    {"file_delete", "file name", "1 when the file existed in the save area and was deleted, else 0",
     "Deletes a file in the save area."},
    {"file_exists", "file name", "1 when the file opens for reading in the bundle or in the save area, else 0",
     "Whether a file exists in the save area or the game folder."},
    {"file_find_close", "", "none", "Ends a file search."},
    {"file_find_first", "mask, attribute mask", "the first matching name, or the empty string",
     "Starts a search for files matching a mask; the first name."},
    {"file_find_next", "", "the next matching name, or the empty string", "The next file name of the search, or \"\"."},
    {"file_rename", "old name, new name", "1 on success, 0 on failure", "Renames a file in the save area."},
    {"file_text_close", "id", "none", "Closes a text file (a written one is saved)."},
    {"file_text_eof", "id", "1 at the end, else 0", "Whether the end of the file is reached."},
    {"file_text_eoln", "id", "1 at a line end or the end, else 0", "Whether the end of the line is reached."},
    {"file_text_open_append", "file name", "id, or -1", "Opens a text file for writing at its end."},
    {"file_text_open_from_string", "text", "id, or -1", "Opens a text held in a string for reading."},
    {"file_text_open_read", "file name", "id, or -1", "Opens a text file for reading."},
    {"file_text_open_write", "file name", "id, or -1", "Opens a text file for writing (it is emptied)."},
    {"file_text_read_real", "id", "the next number", "Reads a number."},
    {"file_text_read_string", "id", "the rest of the current line, without its line end",
     "Reads the rest of the line."},
    {"file_text_readln", "id", "the rest of the current line including its line end",
     "Moves to the next line; the rest of this one."},
    {"file_text_write_real", "id, number", "none", "Writes a number."},
    {"file_text_write_string", "id, text", "none", "Writes text."},
    {"file_text_writeln", "id", "none", "Writes a line break."},
    {"ini_close", "", "the whole ini as text", "Closes the ini file and saves it."},
    {"ini_key_delete", "section, key", "none", "Deletes a key."},
    {"ini_key_exists", "section, key", "1 or 0", "Whether a key exists."},
    {"ini_open", "file name", "none", "Opens an ini file of the save area (settings, scores)."},
    {"ini_open_from_string", "text", "none", "Opens an ini held in a string."},
    {"ini_read_real", "section, key, default", "the key's value read as a number, else the default",
     "Reads a key as a number, else the default."},
    {"ini_read_string", "section, key, default", "the key's value, else the default as text",
     "Reads a key as text, else the default."},
    {"ini_section_delete", "section", "none", "Deletes a section with its keys."},
    {"ini_section_exists", "section", "1 or 0", "Whether a section exists."},
    {"ini_write_real", "section, key, number", "none", "Writes a key as a number."},
    {"ini_write_string", "section, key, value", "none", "Writes a key as text."},
};
} // namespace

// No row here puts an argument in brackets or uses "...", so each built-in gets a range with equal
// ends: "section, key, default" of ini_read_real gives least 3 and most 3, shown as "3". Making an
// argument optional takes brackets around its name in the row. Every name starts with "file_" or
// "ini_", so Function_IsFirstGameBuiltin accepts them all, and a new row therefore needs a
// description as well.
std::span<const BuiltinSignature> Signatures_Files()
{
    // The array converts to a span that carries its length, so a new row needs no count changed.
    // The span owns nothing; it points at static data that lasts as long as the program.
    return kSignatures;
}
