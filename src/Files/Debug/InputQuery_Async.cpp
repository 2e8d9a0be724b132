// Asynchronous dialogs: request records queued in Dialog_Queue, shown one at a time by the host's
// modeless dialog, answered through the request list and delivered as Dialog events (Other 63).
#include "Files/Debug/InputQuery.h"

#include "Files/Base/StartFlags.h"
#include "Files/Debug/InputQuery_Text.h"
#include "Files/IO/IO_AsyncRequest.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Host/Window/Dialogs.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {
constexpr int32_t kDialogEvent = 63;
constexpr const char* kLoginCaption = "Login";

enum DialogKind : uint32_t {
    DIALOG_INPUT_QUERY = 0,
    DIALOG_QUESTION = 1,
    DIALOG_MESSAGE = 2,
    DIALOG_LOGIN = 3,
};

class DIALOG_REQ_CONTEXT;
// Newest record first: Queue links each record in at the head and nextDialog leads to older ones,
// so the tail is the dialog whose turn it is.
DIALOG_REQ_CONTEXT* Dialog_Queue = nullptr;

int32_t InputQuery_Complete(HTTP_REQ_CONTEXT* request, void*, int32_t* asyncLoad);
int32_t Login_Complete(HTTP_REQ_CONTEXT* request, void*, int32_t* asyncLoad);
int32_t Message_Complete(HTTP_REQ_CONTEXT* request, void*, int32_t* asyncLoad);

// Questions share InputQuery_Complete with text queries, so a confirmed question's "1" reaches the
// event as both its result and its value.
HttpProcessFunc Builder(uint32_t kind)
{
    switch (kind) {
    case DIALOG_LOGIN:
        return Login_Complete;
    case DIALOG_MESSAGE:
        return Message_Complete;
    default:
        return InputQuery_Complete;
    }
}

class DIALOG_REQ_CONTEXT : public HTTP_REQ_CONTEXT {
public:
    DIALOG_REQ_CONTEXT(uint32_t dialogKind, const char* first, const char* second, const char* third)
        : HTTP_REQ_CONTEXT(nullptr, 0, Builder(dialogKind), nullptr, nullptr, false), text1(KKStrDup(first)),
          text2(KKStrDup(second)), text3(KKStrDup(third)), kind(dialogKind)
    {
    }
    ~DIALOG_REQ_CONTEXT() override
    {
        // A record deleted while still queued (shutdown) leaves the queue with it.
        for (DIALOG_REQ_CONTEXT** link = &Dialog_Queue; *link != nullptr; link = &(*link)->nextDialog)
            if (*link == this) {
                *link = nextDialog;
                break;
            }
        MemoryManager::Free(text1);
        MemoryManager::Free(text2);
        MemoryManager::Free(text3);
    }

    // The record queued just before this one, null for the oldest.
    DIALOG_REQ_CONTEXT* nextDialog = nullptr;
    // The caption, or the user name for a login. text2 holds the prompt or the password, and text3
    // the default text, which only a text query passes in.
    char* text1;
    char* text2;
    char* text3;
    uint32_t kind;
};

// The dialog on screen: its request id (-1 when none), its kind, and whether it could not be shown
// and answers as cancelled on the next frame.
struct ShownDialog {
    int32_t id = -1;
    uint32_t kind = DIALOG_MESSAGE;
    bool cancelPending = false;
};
ShownDialog s_shown;

// Walks the links rather than the records, so the head and a later record are unlinked in the same
// way. An id that is not queued changes nothing.
void RemoveFromQueue(int32_t id)
{
    for (DIALOG_REQ_CONTEXT** link = &Dialog_Queue; *link != nullptr; link = &(*link)->nextDialog)
        if ((*link)->id == id) {
            DIALOG_REQ_CONTEXT* found = *link;
            *link = found->nextDialog;
            found->nextDialog = nullptr;
            return;
        }
}

// The answer text the record was handed, empty when none.
std::string Answer(const HTTP_REQ_CONTEXT* request)
{
    return request->buffer != nullptr ? std::string(request->buffer) : std::string();
}

// Each builder takes its record out of the queue and shows the next dialog first.
void Delivered(const HTTP_REQ_CONTEXT* request)
{
    // Removal has to come first: Dialog_ShowNext takes the tail, which would still be the record
    // just answered. With C, B, A queued and A delivered, B becomes the tail and opens.
    RemoveFromQueue(request->id);
    Dialog_ShowNext();
}

// The value is the leading number of the text: "12abc" gives 12 and "abc" gives 0. A cancelled
// dialog arrives with an empty result, value 0 and status 0.
int32_t InputQuery_Complete(HTTP_REQ_CONTEXT* request, void*, int32_t* asyncLoad)
{
    Delivered(request);
    const std::string answer = Answer(request);
    *asyncLoad = CreateDsMap(4, "id", static_cast<double>(request->id), nullptr, "result", 0.0, answer.c_str(), "value",
                             std::strtod(answer.c_str(), nullptr), nullptr, "status",
                             static_cast<double>(request->status), nullptr);
    return kDialogEvent;
}

int32_t Login_Complete(HTTP_REQ_CONTEXT* request, void*, int32_t* asyncLoad)
{
    Delivered(request);
    // The text is the user name, a split byte at `received` and the password.
    const size_t split = static_cast<size_t>(request->received);
    std::string userName, password;
    // For "ann" and "xy" the buffer holds "ann", a zero byte and "xy"; bufferSize is 7 and
    // received 3, so the password starts at 4. A cancelled login has bufferSize 1 and received 0,
    // which leaves both strings empty.
    if (request->buffer != nullptr && split < static_cast<size_t>(request->bufferSize)) {
        userName.assign(request->buffer, split);
        if (split + 1 < static_cast<size_t>(request->bufferSize))
            password = request->buffer + split + 1;
    }
    *asyncLoad =
        CreateDsMap(4, "id", static_cast<double>(request->id), nullptr, "username", 0.0, userName.c_str(), "password",
                    0.0, password.c_str(), "status", static_cast<double>(request->status), nullptr);
    return kDialogEvent;
}

int32_t Message_Complete(HTTP_REQ_CONTEXT* request, void*, int32_t* asyncLoad)
{
    Delivered(request);
    *asyncLoad = CreateDsMap(2, "id", static_cast<double>(request->id), nullptr, "status",
                             static_cast<double>(request->status), nullptr);
    return kDialogEvent;
}

// Returns the id that the event's map later carries. Dialog_ShowNext takes the same mutex again
// while this guard holds it, so the mutex must allow nested locking by one thread.
int32_t Queue(uint32_t kind, const char* first, const char* second, const char* third)
{
    MutexGuard http(HttpMutex());
    auto* request = new DIALOG_REQ_CONTEXT(kind, first, second, third);
    request->nextDialog = Dialog_Queue;
    Dialog_Queue = request;
    // Only a record that finds the queue empty opens its dialog here; the others wait until
    // Delivered reaches them.
    if (request->nextDialog == nullptr)
        Dialog_ShowNext();
    return request->id;
}

host::ModelessDialogRequest HostRequest(const DIALOG_REQ_CONTEXT& dialog)
{
    host::ModelessDialogRequest request;
    switch (dialog.kind) {
    case DIALOG_INPUT_QUERY:
        request.kind = host::ModelessDialogKind::InputQuery;
        request.initial = DialogBufferText(dialog.text3);
        break;
    case DIALOG_QUESTION:
        request.kind = host::ModelessDialogKind::Question;
        break;
    case DIALOG_MESSAGE:
        request.kind = host::ModelessDialogKind::Message;
        break;
    default:
        // The dialog program has no starting texts for a login; the defaults go unused.
        request.kind = host::ModelessDialogKind::Login;
        request.title = kLoginCaption;
        // Returns before the texts are copied below, because a login's text1 and text2 are a user
        // name and a password, not a title and a message.
        return request;
    }
    request.title = DialogText(dialog.text1);
    request.text = DialogText(dialog.text2);
    return request;
}

// A cancelled dialog is status 0 with an empty text. A login takes its own route so that received,
// its split position, becomes 0.
void PostCancel(const ShownDialog& shown)
{
    if (shown.kind == DIALOG_LOGIN)
        Dialog_PostLoginResult(shown.id, 0, "");
    else
        Dialog_PostResult(shown.id, 0, "");
}

void PostAnswer(const ShownDialog& shown, const host::ModelessDialogAnswer& answer)
{
    if (!answer.confirmed) {
        PostCancel(shown);
        // A question that could not be opened is cancelled by Dialog_PumpAsync without coming
        // through here, so it leaves no line in the console.
        if (shown.kind == DIALOG_QUESTION)
            DialogReportQuestion(false);
        return;
    }
    switch (shown.kind) {
    case DIALOG_INPUT_QUERY:
        Dialog_PostResult(shown.id, 1, DialogEnteredText(answer.output).c_str());
        break;
    case DIALOG_QUESTION:
        Dialog_PostResult(shown.id, 1, "1");
        DialogReportQuestion(true);
        break;
    case DIALOG_MESSAGE:
        Dialog_PostResult(shown.id, 1, "OK");
        break;
    default: {
        // The dialog program writes the user name and the password with a separator no field holds.
        const size_t bar = answer.output.find(host::kLoginFieldSeparator);
        const std::string userName =
            DialogEnteredText(bar == std::string::npos ? answer.output : answer.output.substr(0, bar));
        const std::string password =
            bar == std::string::npos ? std::string() : DialogEnteredText(answer.output.substr(bar + 1));
        // The "#" only keeps a place for the split byte. Dialog_PostLoginResult finds it by the
        // byte length of the name, so a "#" typed in either field does no harm.
        const std::string text = userName + "#" + password;
        Dialog_PostLoginResult(shown.id, static_cast<int32_t>(userName.size()), text.c_str());
        break;
    }
    }
}
} // namespace

int32_t Dialog_GetStringAsync(const char* caption, const char* prompt, const char* defaultText)
{
    return Queue(DIALOG_INPUT_QUERY, caption, prompt, defaultText);
}

int32_t Dialog_ShowQuestionAsync(const char* caption, const char* text)
{
    return Queue(DIALOG_QUESTION, caption, text, nullptr);
}

int32_t Dialog_ShowMessageAsync(const char* caption, const char* text)
{
    return Queue(DIALOG_MESSAGE, caption, text, nullptr);
}

int32_t Dialog_GetLoginAsync(const char* userName, const char* password)
{
    return Queue(DIALOG_LOGIN, userName, password, nullptr);
}

// The chosen record stays in the queue while its dialog is open and leaves it in Delivered. An
// empty queue leaves s_shown as it is.
void Dialog_ShowNext()
{
    MutexGuard http(HttpMutex());
    DIALOG_REQ_CONTEXT* oldest = Dialog_Queue;
    if (oldest == nullptr)
        return;
    while (oldest->nextDialog != nullptr)
        oldest = oldest->nextDialog;
    s_shown.id = oldest->id;
    s_shown.kind = oldest->kind;
    // With g_NoFileDialog set the host is not asked at all. The cancel is left to
    // Dialog_PumpAsync, so Queue can return the id before an answer is posted for it.
    s_shown.cancelPending = g_NoFileDialog || !host::OpenModelessDialog(HostRequest(*oldest));
}

void Dialog_PostResult(int32_t id, int32_t status, const char* text)
{
    MutexGuard http(HttpMutex());
    HTTP_REQ_CONTEXT* request = Async_FindRequest(id);
    // An answer whose request no longer exists is dropped.
    if (request == nullptr)
        return;
    const size_t length = std::strlen(text);
    MemoryManager::Free(request->buffer);
    request->buffer = static_cast<char*>(KK_ALLOC(length + 1, false));
    std::memcpy(request->buffer, text, length + 1);
    // Both sizes count the terminator, so "OK" gives 3.
    request->bufferSize = static_cast<int32_t>(length + 1);
    request->received = static_cast<int32_t>(length + 1);
    request->status = status;
    request->state = HTTP_STATE_READY;
}

// Stores the text through Dialog_PostResult, then turns received into the split position. For
// "ann#xy" with length 3, the "#" at index 3 becomes a zero byte, received is 3 and status is 4.
void Dialog_PostLoginResult(int32_t id, int32_t userNameLength, const char* text)
{
    MutexGuard http(HttpMutex());
    HTTP_REQ_CONTEXT* request = Async_FindRequest(id);
    if (request == nullptr)
        return;
    Dialog_PostResult(id, 0, text);
    if (userNameLength < 0 || userNameLength >= request->bufferSize)
        return;
    request->received = userNameLength;
    if (userNameLength != 0) {
        request->buffer[userNameLength] = '\0';
        request->status = userNameLength + 1;
    }
}

void Dialog_PumpAsync()
{
    if (s_shown.id < 0)
        return;
    const ShownDialog shown = s_shown;
    if (shown.cancelPending) {
        // Cleared before the answer is posted, which works from the copy. Until Delivered opens
        // the next dialog, further pumps then return at once instead of answering the same request
        // twice.
        s_shown = ShownDialog{};
        PostCancel(shown);
        return;
    }
    host::ModelessDialogAnswer answer;
    if (!host::PollModelessDialog(&answer))
        return;
    s_shown = ShownDialog{};
    PostAnswer(shown, answer);
}

// Queued records are not answered or removed here; each one unlinks itself when it is deleted.
void Dialog_CloseAsync()
{
    host::CloseModelessDialog();
    s_shown = ShownDialog{};
}
