#pragma once
// Call stacks in printed error reports. A runaway recursion leaves up to a hundred thousand
// levels, so the console gets the innermost and the outermost levels and one line counting those
// between: the innermost show where the run failed and the cycle it repeats, the outermost how it
// was entered. Real errors, far shallower, print whole.

#include <cstdint>
#include <string>

// Levels printed from each end of a cut stack; a stack of at most twice this many prints whole.
constexpr int32_t ERROR_STACK_PRINTED_END = 20;

// Which levels of a stack of `count` are printed: those below `head` and those from `tail` on.
struct ErrorStackCut {
    int32_t head;
    int32_t tail;

    int32_t LeftOut() const { return tail - head; }
    bool Printed(int32_t level) const { return level < head || level >= tail; }
};
ErrorStackCut Error_CutStack(int32_t count);

// The line that stands for the levels left out, "... and 4,980 more frames" ("1 more frame").
std::string Error_LeftOutLine(int32_t count);

// A text of one level per line, cut the same way; a text of few enough lines comes back as it is.
std::string Error_CutStackText(const char* text);
