#pragma once
// What the user types and clicks while work holds the program's thread (a
// bus check after a rename, a module written, a calibration step): the work's
// window answers, and the input meant for the window the user works in is
// kept and delivered there in order once the work has ended, as if the work
// had taken no time. Nothing typed is lost or lands in another cell: a key
// goes to where the focus is when it is delivered (the cell the keys before
// it opened), a command key runs its command, a press lands where it was
// made. A press on any other window is dropped, as under a modal window.
//
// The work may change what lies under a press (a search puts a new module in
// the row the user pressed): a press is delivered only onto the item it was
// aimed at (the same button, the same module's row, the same cell). Where
// that item is no longer there, the press is dropped with everything given
// after it (the keys typed into what it would have opened), and one note says so.
#include <QString>

class QPoint;
class QWidget;

namespace platform {

// A widget whose presses land on items the work may move (rows, cells):
// it names the item under a point, the same name for the same item however
// the widget changed meanwhile.
class IHeldItems {
public:
    virtual ~IHeldItems() = default;
    // Empty where no item lies (`pos` in the widget's own coordinates).
    virtual QString HeldItemAt(const QPoint& pos) const = 0;
};

// The note shown once when presses were dropped (tests).
extern const char* const kHeldPressDroppedNote;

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
