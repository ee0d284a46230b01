#pragma once
// A calibration run looks at its cancel before every set-up or measurement
// command it sends to an instrument, so that "Abbrechen" takes effect between
// two commands and not only between the run's steps. The run installs the
// look while its steps run; the look may throw to leave the step. Commands
// that bring an instrument back to a safe state (local control) never look.
// Qt-free; the program's own thread only.
#include <functional>

using InstrumentCommandLook = std::function<void()>;

// Called by the drivers before a set-up or measurement command.
void LookBeforeInstrumentCommand();

// The look for the lifetime of the scope (null: none, e.g. while an
// instrument is brought back to a safe state).
class ScopedInstrumentCommandLook {
public:
    explicit ScopedInstrumentCommandLook(InstrumentCommandLook look);
    ~ScopedInstrumentCommandLook();
    ScopedInstrumentCommandLook(const ScopedInstrumentCommandLook&) = delete;
    ScopedInstrumentCommandLook& operator=(const ScopedInstrumentCommandLook&) = delete;

private:
    InstrumentCommandLook m_previous;
};
