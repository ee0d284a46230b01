#pragma once
// Bus work the user started that ends whole (a module written or read from a
// button): the progress window opens before the first bus exchange, says
// what is being done and takes no press, and it answers from inside every
// wait of the work through the wait look. Qt-free.
//
// Work whose waits for a module may be given up (a read, a command whose
// flag the module may never clear) takes the press instead: the window names
// the wait under its text and, once "Abbrechen" was pressed, the work's waits
// (ScopedWaitFor) end after their short grace; the work ends as after a
// time-out, and GivenUp says that the user asked for it.
#include <optional>
#include <string>

#include "platform/WaitLook.h"

namespace platform {

enum class BusWorkPress {
    Ignored,  // the window takes no press
    EndsWaits // a press ends the work's waits for a module
};

class ScopedBusWork {
public:
    // `title`: the command ("Einstellungen schreiben"); `text`: what it does
    // ("Modul 12 (Quvena8) wird geschrieben"), both Windows-1252.
    ScopedBusWork(const std::string& title, const std::string& text, BusWorkPress press = BusWorkPress::Ignored);
    ~ScopedBusWork();
    ScopedBusWork(const ScopedBusWork&) = delete;
    ScopedBusWork& operator=(const ScopedBusWork&) = delete;

    // The user pressed "Abbrechen" (EndsWaits only).
    bool GivenUp() const { return m_givenUp; }

private:
    // The window shows the text and the wait under way, and notes a press.
    void Answer();

    std::string m_text;
    bool m_job = false; // a window that takes the press stands
    bool m_givenUp = false;
    std::optional<ScopedWaitLook> m_look;
};

} // namespace platform
