/*
 * Shortens long call stacks for printing; one function holds the cut rule, and the text version
 * splits its input into lines and applies that same rule.
 */
#include "Files/Code/Code_ErrorStack.h"

#include <vector>

ErrorStackCut Error_CutStack(int32_t count)
{
    // Up to 40 levels head equals tail, so LeftOut() is 0; for 5,000 the cut is {20, 4980},
    // leaving out 4,960.
    if (count <= 2 * ERROR_STACK_PRINTED_END)
        return ErrorStackCut{count, count};
    return ErrorStackCut{ERROR_STACK_PRINTED_END, count - ERROR_STACK_PRINTED_END};
}

std::string Error_LeftOutLine(int32_t count)
{
    std::string digits = std::to_string(count);
    // Working from the right keeps the remaining insert positions valid: 1234567 becomes 1234,567,
    // then 1,234,567.
    for (int64_t at = int64_t(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(size_t(at), 1, ',');
    return "... and " + digits + (count == 1 ? " more frame" : " more frames");
}

std::string Error_CutStackText(const char* text)
{
    if (text == nullptr)
        return {};
    // Each level is a line; a last line without its line break is a level too.
    std::vector<std::string> lines;
    for (const char* p = text; *p != '\0';) {
        const char* end = p;
        while (*end != '\0' && *end != '\n')
            ++end;
        // The line break stays with its line, so the pieces join without separators.
        lines.emplace_back(p, size_t(end - p) + (*end == '\n' ? 1 : 0));
        p = *end == '\n' ? end + 1 : end;
    }
    const ErrorStackCut cut = Error_CutStack(int32_t(lines.size()));
    if (cut.LeftOut() == 0)
        return text;
    std::string result;
    for (int32_t i = 0; i < cut.head; ++i)
        result += lines[size_t(i)];
    result += Error_LeftOutLine(cut.LeftOut()) + "\n";
    for (size_t i = size_t(cut.tail); i < lines.size(); ++i)
        result += lines[i];
    return result;
}
