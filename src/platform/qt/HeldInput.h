#pragma once
// What the user types and clicks while work holds the program's thread (a
// bus check after a rename, a module written, a calibration step): the work's
// window answers, and the input meant for the window the user works in is
// kept and delivered there in order once the work has ended, as if the work
// had taken no time. Nothing typed is lost or lands in another cell: a key
// goes to where the focus is when it is delivered (the cell the keys before
// it opened), a command key runs its command, a press lands where it was
// made. A press on any other window is dropped, as under a modal window.
class QWidget;

namespace platform {

// Work that holds the thread begins and ends (nested calls count). `workWindow`:
// the window the user worked in; its input is kept from now on. At the end
// the kept input is delivered from the event loop, once the caller of the
// work has finished and a question the work left open has been answered.
void BeginHeldWork(QWidget* workWindow);
void EndHeldWork();

// Dispatches the events due while work holds the thread: everything that is
// no input, the input of `workingWindow` (the progress window: paint, its
// "Abbrechen") and of a question opened meanwhile; the rest of the input is
// kept as above. Keys reach `workingWindow` only when `takesKeys` (it says so:
// Escape ends its work); otherwise they are kept for `workWindow`.
void ProcessEventsHoldingInput(QWidget* workingWindow, QWidget* workWindow, bool takesKeys);

// Input kept and not yet delivered (tests).
int HeldInputCount();

} // namespace platform
