#pragma once
// Error texts: the header that names where a run-time error happened, the position and call stack
// of the running code, the exception struct thrown for the error; showing a finished text in the
// error box, keeping it as the last error and ending the game.

#include "Files/Base/Console.h"

#include <cstddef>
#include <cstdint>

struct RefString;

// A growable text builder (tracked allocator). Each Output is formatted into a shared
// 16384-byte buffer first, so longer pieces are cut there.
struct TErrStreamConsole : tagIConsole {
    TErrStreamConsole();
    TErrStreamConsole(const TErrStreamConsole&) = delete;
    TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;
    ~TErrStreamConsole() override;
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));

    uint32_t m_capacity; // 102400 at construction
    char* m_pText;       // empty at construction; null only when memory ran out
};

// Where a failure happened: the event being run and the shader being compiled.
struct ErrorEventContext {
    int32_t eventType;    // -2 room creation code, -1 shader compilation, 100000 a timeline moment
    int32_t eventSubtype; // for a timeline moment its time step
    int32_t objectIndex;  // for a timeline moment the timeline index
    int32_t roomIndex;
    bool pixelShader;
    const char* shaderName;
};

// While set, errors are raised for the compilation of this shader (its vertex or pixel stage) and
// their header names it; null clears it.
void Error_SetShaderContext(const char* shaderName, bool pixelStage);

// The header of an error's text for the context: the room creation code with the room's name,
// the shader being compiled, the timeline moment, or the action, event and object of an event;
// the message ends it. Cut to fit the size.
void Error_FormatHeader(const ErrorEventContext& context, const char* message, int32_t action, char* header,
                        size_t size);

// Error state.
extern RefString* g_pLastError; // "error_last"; null before the first error
extern bool g_ErrorOccurred;    // "error_occurred"
extern bool g_ErrorAborted;     // the game is being aborted: later errors are neither shown nor kept

// The text and buttons that the error dialog shows.
struct ErrorBoxRequest {
    const char* text;
    bool canContinue; // shows the "Ignore" button
};
extern ErrorBoxRequest g_ErrorBoxRequest;

// Builds the texts of a run-time error with the message and throws the exception struct as a
// native KKZVLException. With reportOnly the full text is shown with Error_Show instead and the
// function returns.
void Error_FormatRuntimeError(const char* message, bool abort, bool reportOnly);
// Shows a finished text (unless the game is already being aborted), keeps it as the last error,
// prints it to the output console and ends the game.
void Error_Show(const char* text, bool abort);
// Lays the text out for the error dialog and shows it (or hands it to a connected debugger);
// true when the answer is "Abort".
bool Error_ShowBox(const char* text, bool canContinue);
// The layout of the error dialog: an empty line and a rule of 43 underscores, then the text with
// every line break (CR, LF, CR LF, LF CR) as one CR LF and every tab as seven spaces.
char* Error_LayoutBoxText(const char* text);
// Forgets the aborted state (a new game is started in the same process).
void Error_ResetAborted();
