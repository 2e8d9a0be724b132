/*
 * Builds the "did you mean" ending for a message about an unknown name. The name and each
 * candidate are compared in lower case by edit distance, and only the candidates at the smallest
 * distance within the limit are kept, then sorted and cut to three. A separate method lists the
 * entry names of a code table as views, so the storage of those names must outlive the list.
 */
#include "MkGame_Suggest.h"

#include "support/GameFileBuilder_Code.h"

#include <algorithm>
#include <cctype>

namespace {
std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Edits (insert, delete, replace, swap of neighbours) from a to b; stops counting past `limit`.
size_t Distance(const std::string& a, const std::string& b, size_t limit)
{
    const size_t n = a.size(), m = b.size();
    // A difference in length needs at least that many edits, so the table can be skipped.
    // Subtracting the smaller from the larger keeps the unsigned result from wrapping.
    if ((n > m ? n - m : m - n) > limit)
        return limit + 1;
    std::vector<std::vector<size_t>> d(n + 1, std::vector<size_t>(m + 1));
    for (size_t i = 0; i <= n; ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= m; ++j)
        d[0][j] = j;
    for (size_t i = 1; i <= n; ++i)
        for (size_t j = 1; j <= m; ++j) {
            const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Counts swapped neighbours as one edit: "form" to "from" costs 1 instead of 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[n][m];
}
} // namespace

std::string MkGameDidYouMean(std::string_view name, const std::vector<std::string_view>& known)
{
    // Short names allow fewer edits, so that a hint stays a likely one: a name of one or two letters
    // only a change of case.
    const size_t limit = name.size() <= 2 ? 0 : name.size() <= 4 ? 1 : name.size() <= 7 ? 2 : 3;
    const std::string lower = Lower(name);
    size_t best = limit + 1;
    std::vector<std::string_view> nearest;
    for (const std::string_view candidate : known) {
        if (candidate == name)
            continue;
        const size_t distance = Distance(lower, Lower(candidate), limit);
        // Ties with the best are kept. A name that differs only in case has distance 0 and passes
        // even a limit of 0.
        if (distance > limit || distance > best)
            continue;
        if (distance < best)
            nearest.clear();
        best = distance;
        if (std::find(nearest.begin(), nearest.end(), candidate) == nearest.end())
            nearest.push_back(candidate);
    }
    if (nearest.empty())
        return "";
    std::sort(nearest.begin(), nearest.end());
    constexpr size_t kShown = 3;
    nearest.resize(std::min(nearest.size(), kShown));
    std::string text = "; did you mean ";
    for (size_t i = 0; i < nearest.size(); ++i)
        text += (i == 0 ? "" : i + 1 == nearest.size() ? " or " : ", ") + std::string(nearest[i]);
    return text + "?";
}

std::vector<std::string_view> MkGameEntryNames(const CodeTable& code)
{
    std::vector<std::string_view> names;
    for (const ZasmCode& block : code.Blocks())
        for (const ZasmEntry& entry : block.entries)
            names.push_back(entry.name);
    return names;
}
