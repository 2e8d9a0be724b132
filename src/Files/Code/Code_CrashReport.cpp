/*
 * Writes the interpreter's call stack as text into a buffer of the caller. The walk starts at the
 * running VMExec and goes outward through prev, and within each one along its chain of call
 * records. The Report class counts what it has written and stops at the buffer's end. No
 * terminator is added, so only the returned length tells where the text stops.
 */
#include "Files/Code/Code_CrashReport.h"

#include "Files/Code/Code_Code.h"
#include "Files/Code/VM_Call.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Lines.h"
#include "Platform/DecimalText.h"

#include <cstdint>

namespace {
constexpr int32_t kMaxLevels = 1024;

// Appends to a fixed area; what does not fit is cut.
class Report {
public:
    Report(char* out, size_t size) : m_out(out), m_size(size) {}
    void Add(const char* text)
    {
        // A null text adds nothing, and once the area is full every later call adds nothing
        // either.
        while (text != nullptr && *text != '\0' && m_length < m_size)
            m_out[m_length++] = *text++;
    }
    void Decimal(int32_t value)
    {
        char text[kDecimalTextBytes];
        DecimalText(value, text);
        Add(text);
    }
    // One level of the call stack.
    void Level(const char* name, const VMBuffer* debugInfo, const char* source, int32_t pc)
    {
        Add(name != nullptr ? name : "");
        if (debugInfo != nullptr) {
            Add(":");
            Decimal(VM_LineOf(debugInfo, source, pc));
        }
        Add("\n");
    }
    size_t Length() const { return m_length; }

private:
    char* m_out;
    size_t m_size;
    size_t m_length = 0;
};
} // namespace

size_t Code_CrashScriptReport(char* out, size_t size)
{
    VMExec* running = g_pCurrentExec;
    if (running == nullptr || out == nullptr)
        return 0;
    Report report(out, size);
    // A crash may have left the links broken: the walk ends after a fixed number of levels.
    int32_t levels = 0;
    // One VMExec can hold several nested calls: its current code comes first, then the callers
    // from its records. Both loops share the counter, so a cycle in either chain ends at
    // kMaxLevels.
    for (VMExec* frame = running; frame != nullptr && levels < kMaxLevels; frame = frame->prev) {
        report.Level(VM_FrameName(frame), VM_FrameLineTable(frame), VM_FrameSource(frame), frame->instructionPc);
        ++levels;
        for (VMCallRecord* record = frame->callRecord;
             record != nullptr && record->callerCode != nullptr && levels < kMaxLevels;
             record = record->callerRecord, ++levels) {
            const CCode* code = record->callerCode;
            report.Level(code->name, code->LineTable(), code->Source(), static_cast<int32_t>(record->callerPc));
        }
    }
    if (const char* name = VM_FrameName(running); name != nullptr) {
        report.Add("Failing function is\n");
        report.Add(name);
        report.Add("\n");
    }
    return report.Length();
}
