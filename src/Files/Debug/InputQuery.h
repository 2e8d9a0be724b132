#pragma once
// The dialogs that ask the player: a text entry, a yes/no question, a message and a login. The
// modal ones block and return the answer; without a display, a dialog program or in a headless run
// they answer at once as cancelled (no). The asynchronous ones return a request id at once and are
// shown one at a time, oldest first; the answer arrives as a Dialog event (Other 63) whose map holds
// "id" and "status", with "result" and "value" for entries and questions and "username" and
// "password" for logins. Without a dialog to show, they answer as cancelled on the next frame.

#include <cstdint>
#include <string>

// Shows the prompt with the default text (at most 8,193 bytes of it); true with the entered text
// in answer when confirmed, false with answer untouched when cancelled.
bool Dialog_InputQuery(const char* caption, const char* prompt, const char* defaultText, std::string* answer);
// True for yes.
bool Dialog_ShowQuestion(const char* caption, const char* text);

// Queue an asynchronous dialog; each returns its request id.
int32_t Dialog_GetStringAsync(const char* caption, const char* prompt, const char* defaultText);
int32_t Dialog_ShowQuestionAsync(const char* caption, const char* text);
int32_t Dialog_ShowMessageAsync(const char* caption, const char* text);
int32_t Dialog_GetLoginAsync(const char* userName, const char* password);

// Shows the oldest queued dialog, if any.
void Dialog_ShowNext();
// Marks the request of that id ready with the status and answer text; dropped when the id is no
// longer in the request list.
void Dialog_PostResult(int32_t id, int32_t status, const char* text);
// A login answer: text is the user name, '#' and the password; status becomes the user name's
// length + 1 (0 for an empty user name).
void Dialog_PostLoginResult(int32_t id, int32_t userNameLength, const char* text);
// Once per frame, where the window's messages are pumped: posts the answer of the shown dialog once
// the player has given it.
void Dialog_PumpAsync();
// Closes the shown dialog without an answer (shutdown).
void Dialog_CloseAsync();
