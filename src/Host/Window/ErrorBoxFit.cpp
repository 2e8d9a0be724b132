#include "Host/Window/ErrorBoxFit.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

namespace {
// The box's font is proportional and the system's to choose; widths are estimated in thousandths of
// its height from the shapes of a common sans-serif face, at a height (in pixels) as large as X
// servers give its 12 points. What the box adds around its text: margins, the row of buttons, a
// window manager's frame.
constexpr int64_t kFontPixels = 18;
constexpr int32_t kLineHeight = 24;
constexpr int32_t kSideRoom = 60;
constexpr int32_t kTopAndBottomRoom = 160;
// However small the screen, a line holds about this many average characters and the box this many
// lines.
constexpr int64_t kNarrowestLine = 20 * 556;
constexpr size_t kFewestRows = 4;

bool StartsCharacter(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

// The estimated width of the character that starts with this byte, in thousandths of the font's
// height: other scripts take a whole height, which no Latin letter passes.
int64_t CharacterWidth(char byte)
{
    const auto c = static_cast<unsigned char>(byte);
    if (c >= 0x80)
        return 1000;
    if (c == 'W' || c == '@')
        return 1015;
    if (c == 'm' || c == 'M' || c == '%' || c == 'w')
        return 889;
    if (std::string_view("ijlIft.,:;'|!()[]{}- ").find(char(c)) != std::string_view::npos)
        return 333;
    if (c >= 'A' && c <= 'Z')
        return 778;
    return 584;
}

// The bytes of the line's longest start no wider than the budget (in thousandths of the font's
// height), and at least its first character.
size_t FittingBytes(std::string_view line, int64_t budget)
{
    int64_t width = 0;
    for (size_t at = 0; at < line.size(); ++at) {
        if (!StartsCharacter(line[at]))
            continue;
        width += CharacterWidth(line[at]);
        if (width > budget && at > 0)
            return at;
    }
    return line.size();
}

// A row of one punctuation mark repeated (the report's rows of '#'), which is cut to the width
// rather than wrapped.
bool IsRule(std::string_view line)
{
    return !line.empty() && std::ispunct(static_cast<unsigned char>(line[0])) &&
           line.find_first_not_of(line[0]) == std::string_view::npos;
}

// A row of the box and the line break after it: the line's own after its last row, the text's first
// one after the others.
struct Row {
    std::string text;
    std::string_view end;
};

// Breaks the line into rows no wider than the budget, at the last space that keeps a row at least
// half full, else within the word; the space a break takes is dropped.
void AppendWrapped(std::string_view line, std::string_view lineEnd, std::string_view breakEnd, int64_t budget,
                   std::vector<Row>& rows)
{
    if (IsRule(line)) {
        rows.push_back({std::string(line.substr(0, FittingBytes(line, budget))), lineEnd});
        return;
    }
    while (true) {
        const size_t limit = FittingBytes(line, budget);
        if (limit == line.size()) {
            rows.push_back({std::string(line), lineEnd});
            return;
        }
        const size_t space = line.substr(0, limit + 1).find_last_of(' ');
        if (space != std::string_view::npos && space > 0 && space >= FittingBytes(line, budget / 2)) {
            rows.push_back({std::string(line.substr(0, space)), breakEnd});
            line.remove_prefix(space + 1);
        } else {
            rows.push_back({std::string(line.substr(0, limit)), breakEnd});
            line.remove_prefix(limit);
        }
    }
}
} // namespace

int32_t host::ErrorBoxLineWidth(std::string_view line)
{
    int64_t width = 0;
    for (const char byte : line)
        if (StartsCharacter(byte))
            width += CharacterWidth(byte);
    return static_cast<int32_t>(width * kFontPixels / 1000);
}

std::string host::FitErrorBoxText(const std::string& text, int32_t screenWidth, int32_t screenHeight)
{
    if (screenWidth <= 0 || screenHeight <= 0)
        return text;
    const int64_t budget = std::max<int64_t>(kNarrowestLine, (screenWidth - kSideRoom) * 1000 / kFontPixels);
    const size_t rowsShown = std::max<size_t>(kFewestRows, size_t((screenHeight - kTopAndBottomRoom) / kLineHeight));

    std::string_view rest = text;
    const size_t firstEnd = rest.find('\n');
    const std::string_view breakEnd =
        firstEnd != std::string_view::npos && firstEnd > 0 && rest[firstEnd - 1] == '\r' ? "\r\n" : "\n";
    std::vector<Row> rows;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end == std::string_view::npos ? rest.size() : end + 1);
        rest.remove_prefix(line.size());
        const size_t bodyEnd = line.ends_with("\r\n") ? line.size() - 2
                               : line.ends_with('\n') ? line.size() - 1
                                                      : line.size();
        AppendWrapped(line.substr(0, bodyEnd), line.substr(bodyEnd), breakEnd, budget, rows);
    }
    if (rows.size() > rowsShown) {
        const size_t left = rows.size() - (rowsShown - 1);
        const std::string_view lastEnd = rows.back().end;
        rows.resize(rowsShown - 1);
        rows.push_back({"... and " + std::to_string(left) + " more lines (\"Copy\" takes the whole text)", lastEnd});
    }

    std::string fitted;
    for (const Row& row : rows) {
        fitted += row.text;
        fitted += row.end;
    }
    return fitted;
}
