/*
 * Turns a run-time error message into a full report, then throws it as an exception struct or
 * shows it and ends the game. Error_FormatRuntimeError walks the running frames for source
 * positions and stack entries, puts a header for the current event or shader in front and gathers
 * the long text in a TErrStreamConsole. Error_Show prints a finished text, may open the error box,
 * and keeps the text as the last error. It also sets the aborted flag, which makes further calls
 * return at once until Error_ResetAborted clears it.
 */
#include "Files/Code/Code_ErrorText.h"

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Exception.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_String.h"
#include "Files/Code/VM_Call.h"
#include "Files/Code/VM_Error.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Lines.h"
#include "Files/Code/VM_Services.h"
#include "Files/Code/VM_Value.h"
#include "Files/Code/VM_DebugHooks.h"
#include "Platform/MemoryManager.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Holds one reference, which ReplaceLastError gives up when the next error is kept.
RefString* g_pLastError = nullptr;
bool g_ErrorOccurred = false;
bool g_ErrorAborted = false;
ErrorBoxRequest g_ErrorBoxRequest = {nullptr, false};

namespace {
constexpr uint32_t kConsoleCapacity = 102400;
constexpr size_t kPieceBytes = 16384;
constexpr size_t kHeaderBytes = 32768;
constexpr const char* kObjectPrefix = "zvl_Object_";

const char* g_ShaderContextName = nullptr;
bool g_ShaderContextPixel = false;

// The shader whose compilation error is being raised, else the event being run, as the event
// dispatch keeps it, in the current room.
ErrorEventContext CurrentEventContext()
{
    // A shader context wins over the running event. Event type -1 is what leads Error_FormatHeader
    // to its shader text; the object index is -1 because no object is involved.
    if (g_ShaderContextName != nullptr)
        return ErrorEventContext{
            -1, 0, -1, g_VMServices.currentEvent().roomIndex, g_ShaderContextPixel, g_ShaderContextName};
    return g_VMServices.currentEvent();
}

// The laid-out text that the error box request points at.
std::string g_boxText;

// Source position of one level of running code.
struct LevelPosition {
    std::string name; // the file of the line table's line, else the code's name
    std::string code; // the code's name
    int32_t line = -1;
    std::string sourceLine = "<unknown source line>"; // a copy: the line text buffer is shared
    bool hasLineTable = false;
    bool hasFile = false;

    // "code (line N)", or "code (file:N)" when the line table names the line's file.
    std::string Where() const
    {
        const std::string number = std::to_string(line);
        // Without a file, name still equals code, so either field would give the code's name here.
        return hasFile ? code + " (" + name + ":" + number + ")" : name + " (line " + number + ")";
    }
};

// Finds the source line for a byte position in a piece of code. Without a line table or source the
// result keeps the code's name, line -1 and hasLineTable false, and callers choose a shorter text
// by that flag.
LevelPosition PositionOf(VMBuffer* debugInfo, const char* source, const char* name, int32_t pc)
{
    LevelPosition position;
    position.name = name != nullptr ? name : "";
    position.code = position.name;
    if (debugInfo == nullptr || source == nullptr)
        return position;
    position.hasLineTable = true;
    const int32_t* record = VM_FindDebugEntry(debugInfo, pc);
    char* file = nullptr;
    position.line = GetLineForPC(record, source, &file);
    // The file name is copied into the position first, because the block that GetLineForPC handed
    // out is freed here.
    if (file != nullptr) {
        position.name = file;
        position.hasFile = true;
        MemoryManager::Free(file);
    }
    if (record != nullptr)
        position.sourceLine = VM_GetSourceLineText(record, source);
    return position;
}

// The action number of an object event's code: the digits that end its name.
void TakeActionNumber(const std::string& name, int32_t* action)
{
    // Code that is not an object event leaves the action as it was, so the caller's default or an
    // earlier level's number survives.
    if (name.compare(0, std::strlen(kObjectPrefix), kObjectPrefix) != 0)
        return;
    // Scans back over the trailing digits: a name ending in "_12" gives 12. With no digits at the
    // end strtol reads an empty text and the action becomes 0.
    size_t start = name.size();
    while (start > 0 && std::isdigit(static_cast<unsigned char>(name[start - 1])))
        --start;
    *action = static_cast<int32_t>(std::strtol(name.c_str() + start, nullptr, 10));
}

// Declared separately because GCC does not take the format attribute after the declarator of a
// definition.
char* Entry(const char* format, ...) __attribute__((format(printf, 1, 2)));
char* Entry(const char* format, ...)
{
    char text[kPieceBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // The copy is a separate allocation that the receiver of the entries must free; texts beyond
    // 16,383 characters were cut above.
    return KKStrDup(text);
}

// One entry per level, innermost first: each frame's running level, then its nested calls.
std::vector<char*> CallStackEntries(int32_t* action)
{
    // Two nested walks: the outer one follows frames through prev, the inner one follows the
    // script calls within a frame through callerRecord. The inner walk ends at a record without
    // caller code, where the frame was entered.
    std::vector<char*> entries;
    for (VMExec* frame = g_pCurrentExec; frame != nullptr; frame = frame->prev) {
        const LevelPosition running =
            PositionOf(VM_FrameLineTable(frame), VM_FrameSource(frame), VM_FrameName(frame), frame->instructionPc);
        entries.push_back(Entry("%s", running.Where().c_str()));
        for (VMCallRecord* record = frame->callRecord; record != nullptr && record->callerCode != nullptr;
             record = record->callerRecord) {
            const CCode* code = record->callerCode;
            const LevelPosition caller =
                PositionOf(code->LineTable(), code->Source(), code->name, static_cast<int32_t>(record->callerPc));
            if (caller.hasLineTable) {
                entries.push_back(Entry("%s - %s", caller.Where().c_str(), caller.sourceLine.c_str()));
                // Later matches overwrite earlier ones, so the outermost calling level that is an
                // object event decides the action number. The code's name is passed, since name
                // may hold a file.
                TakeActionNumber(caller.code, action);
            } else {
                entries.push_back(Entry("%s", caller.name.c_str()));
            }
        }
    }
    return entries;
}

void ReplaceLastError(const char* text)
{
    // The lock spans release and replacement, so a thread that also takes it does not meet the
    // released string.
    MemoryManager_Lock();
    if (g_pLastError != nullptr)
        g_pLastError->Release();
    g_pLastError = new RefString(text);
    MemoryManager_Unlock();
}
} // namespace

TErrStreamConsole::TErrStreamConsole()
    : m_capacity(kConsoleCapacity),
      m_pText(static_cast<char*>(MemoryManager::Alloc(kConsoleCapacity, "VM_Exec", __LINE__, false)))
{
    if (m_pText != nullptr)
        m_pText[0] = '\0';
}

TErrStreamConsole::~TErrStreamConsole()
{
    MemoryManager::Free(m_pText);
}

// Appends one formatted piece. Formatting goes through the static buffer before the null check, so
// a console without memory drops its text but still overwrites that buffer.
void TErrStreamConsole::Output(const char* format, ...)
{
    static char piece[kPieceBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(piece, sizeof(piece), format, args);
    va_end(args);
    if (m_pText == nullptr)
        return;
    const size_t length = std::strlen(m_pText);
    const size_t added = std::strlen(piece);
    // Grows by the piece plus 1,024 bytes: with 102,390 characters held and 20 to add, the
    // capacity goes from 102,400 to 103,444. The sum is made in 64 bits so that it cannot wrap.
    if (length + added + 2 >= m_capacity) {
        const uint64_t capacity = uint64_t(m_capacity) + 1024 + added;
        auto* grown = static_cast<char*>(MemoryManager::ReAlloc(m_pText, capacity, "VM_Exec", __LINE__));
        // When growing fails the piece is dropped, and pointer and capacity stay unchanged.
        if (grown == nullptr)
            return;
        m_pText = grown;
        m_capacity = static_cast<uint32_t>(capacity);
    }
    // The extra byte copies the terminator, which the next strlen depends on.
    std::memcpy(m_pText + length, piece, added + 1);
}

void Error_SetShaderContext(const char* shaderName, bool pixelStage)
{
    // Keeps the pointer, not a copy: the name must stay valid until the context is cleared or
    // replaced.
    g_ShaderContextName = shaderName;
    g_ShaderContextPixel = pixelStage;
}

void Error_FormatHeader(const ErrorEventContext& context, const char* message, int32_t action, char* header,
                        size_t size)
{
    // The room and shader headers end with a line break after the message, the other two with the
    // message itself. snprintf cuts to the size and terminates the text.
    switch (context.eventType) {
    case -2:
        std::snprintf(header, size, "%sFATAL ERROR in Room Creation Code for room %s\n\n\n%s\n", "",
                      g_VMServices.roomName(context.roomIndex), message);
        break;
    case -1:
        std::snprintf(header, size, "%s%s\n\n\n%s\n",
                      context.pixelShader ? "FATAL ERROR in Fragment Shader compilation\n\nShaderName: "
                                          : "FATAL ERROR in Vertex Shader compilation\n\nShaderName: ",
                      context.shaderName != nullptr ? context.shaderName : "", message);
        break;
    case 100000:
        std::snprintf(header, size, "%sERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s", "",
                      action, context.eventSubtype, g_VMServices.timelineName(context.objectIndex), message);
        break;
    default:
        std::snprintf(header, size, "%sERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s", "", action,
                      g_VMServices.eventName(context.eventType, context.eventSubtype),
                      g_VMServices.objectName(context.objectIndex), message);
        break;
    }
}

void Error_FormatRuntimeError(const char* message, bool abort, bool reportOnly)
{
    if (message == nullptr)
        message = "";
    VMExec* frame = g_pCurrentExec;
    LevelPosition position;
    // Stays 1 when no object event is found in the running code.
    int32_t action = 1;
    if (frame != nullptr) {
        position =
            PositionOf(VM_FrameLineTable(frame), VM_FrameSource(frame), VM_FrameName(frame), frame->instructionPc);
        TakeActionNumber(position.code, &action);
    }
    // Must come before the header, because the walk may replace the action number that the header
    // prints.
    std::vector<char*> entries = CallStackEntries(&action);

    std::vector<char> header(kHeaderBytes);
    Error_FormatHeader(CurrentEventContext(), message, action, header.data(), header.size());

    TErrStreamConsole longText;
    // Passed as an argument, since the message may contain percent signs. Output cuts it at 16,383
    // characters although the header buffer holds more.
    longText.Output("%s", header.data());
    longText.Output("\n");
    if (frame != nullptr) {
        if (position.hasLineTable)
            longText.Output(" at %s - %s\n", position.Where().c_str(), position.sourceLine.c_str());
        else
            longText.Output("at %s\n", VM_FrameName(frame) != nullptr ? VM_FrameName(frame) : "");
    }

    const char* scriptName = "unknown";
    // Points into position.name, so position has to outlive the call that builds the struct.
    if (frame != nullptr && !position.name.empty())
        scriptName = position.name.c_str();
    // With no code running, the global object stands in for both self and other.
    KKObjectBase* self = frame != nullptr ? frame->self : g_pGlobalObject;
    KKObjectBase* other = frame != nullptr ? frame->other : g_pGlobalObject;
    RValue exception = VM_MakeValue(KIND_UNDEFINED);
    // Takes over the entry texts and frees them; the vector's pointers are dangling afterwards.
    KKCreateExceptionStruct(&exception, self, other, message, longText.m_pText, scriptName, position.line,
                            entries.data(), static_cast<int32_t>(entries.size()));
    if (reportOnly) {
        Error_ShowException(&exception, abort);
        RValue_Free(&exception);
        return;
    }
    // The native exception copies the value, so the local reference is released before the throw,
    // which would otherwise skip that release.
    KKZVLException thrown(&exception);
    RValue_Free(&exception);
    throw thrown;
}

void Error_Show(const char* text, bool)
{
    if (g_ErrorAborted)
        return;
    if (text == nullptr)
        text = "";
    // The report goes where the game's output goes, for whatever reads it (an editor, a test
    // harness), and before the box, which may wait long for an answer.
    if (!g_ErrorsSuppressed)
        OutputConsole.Output("ERROR!!! :: %s\n", text);
    // The answer is ignored: without an "Ignore" button the game ends either way. Headless runs
    // skip the box but still record the error and end.
    if (!g_Headless && g_ShowErrorDialogs)
        Error_ShowBox(text, false);
    ReplaceLastError(text);
    g_ErrorOccurred = true;
    g_ErrorAborted = true;
    // The main loop ends the game at the next pending room change.
    g_VMServices.endGame();
}

char* Error_LayoutBoxText(const char* text)
{
    std::string laid = "\r\n";
    laid.append(43, '_');
    laid += "\r\n";
    if (text != nullptr) {
        for (const char* p = text; *p != '\0'; ++p) {
            if (*p == '\r' || *p == '\n') {
                laid += "\r\n";
                // Skips the second half of a two-character break, so CR LF gives one CR LF.
                // Reading p[1] stays within the text, as *p is not the terminator.
                if ((p[1] == '\r' || p[1] == '\n'))
                    ++p;
            } else if (*p == '\t') {
                laid.append(7, ' ');
            } else {
                laid += *p;
            }
        }
    }
    // The caller owns the returned copy and releases it with MemoryManager::Free, as Error_ShowBox
    // does.
    return KKStrDup(laid.c_str());
}

bool Error_ShowBox(const char* text, bool canContinue)
{
    char* laid = Error_LayoutBoxText(text);
    // The request holds a bare pointer, so the text is kept in a static string that lasts until
    // the next box.
    g_boxText = laid != nullptr ? laid : "";
    MemoryManager::Free(laid);
    // A connected debugger shows the error instead of the dialog; the result is then false, as for
    // "Ignore", and the request is left untouched.
    if (g_VMDebugHooks.isConnected()) {
        g_VMDebugHooks.showError(g_boxText.c_str());
        return false;
    }
    // ShowErrorDialog takes no arguments and works from this request, so both fields are set
    // before the call.
    g_ErrorBoxRequest.text = g_boxText.c_str();
    g_ErrorBoxRequest.canContinue = canContinue;
    return ShowErrorDialog() == 1;
}

void Error_ResetAborted()
{
    // g_ErrorOccurred and the last error text are left in place; clearing this flag just lets
    // Error_Show report again.
    g_ErrorAborted = false;
}
