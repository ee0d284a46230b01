#pragma once
// Bus work the user started that ends whole (a module written or read from a
// button): the progress window opens before the first bus exchange, says
// what is being done and takes no press, and it answers from inside every
// wait of the work through the wait look. Qt-free.
#include <optional>
#include <string>

#include "platform/WaitLook.h"

namespace platform {

class ScopedBusWork {
public:
    // `title`: the command ("Einstellungen schreiben"); `text`: what it does
    // ("Modul 12 (Quvena8) wird geschrieben"), both Windows-1252.
    ScopedBusWork(const std::string& title, const std::string& text);
    ~ScopedBusWork();
    ScopedBusWork(const ScopedBusWork&) = delete;
    ScopedBusWork& operator=(const ScopedBusWork&) = delete;

private:
    std::string m_text;
    std::optional<ScopedWaitLook> m_look;
};

} // namespace platform
