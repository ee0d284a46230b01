/*
 * Keeps one process-wide look that each scope swaps in and its destructor puts back, so nested
 * scopes must end in reverse order.
 */
#include "instruments/CommandLook.h"

namespace {

InstrumentCommandLook& Look()
{
    static InstrumentCommandLook look;
    return look;
}

} // namespace

void LookBeforeInstrumentCommand()
{
    if (Look())
        Look()();
}

ScopedInstrumentCommandLook::ScopedInstrumentCommandLook(InstrumentCommandLook look) : m_previous(std::move(Look()))
{
    Look() = std::move(look);
}

ScopedInstrumentCommandLook::~ScopedInstrumentCommandLook()
{
    Look() = std::move(m_previous);
}
