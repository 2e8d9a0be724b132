#pragma once
// The process command line as one UTF-8 text, the form the runner's option parser reads.

namespace host {
// Joins the arguments with single spaces. An argument that is empty or holds a blank (bytes 1 to
// 32) is put in double quotes; a double quote inside an argument cannot be carried by this form
// and is left out, so arguments never run into each other. A new text of the tracked allocator,
// owned by the caller.
char* BuildCommandLine(int argc, const char* const* argv);
} // namespace host
