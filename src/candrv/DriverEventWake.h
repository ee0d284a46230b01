#pragma once
// Waking the threads that wait on notification events: a wait on the real
// clock blocks until an event is signalled through these (or its time is up).
#include <cstdint>

#include "candrv/DriverEvent.h"

namespace candrv {

// Signals `event` and wakes whoever waits on it.
void SignalEvent(NotifyEvent& event);

// A frame was queued that falls due at `dueMs` on the platform clock (a bus
// or module delay): no signal comes when it does, so the waits look again
// every millisecond until then.
void NoteFrameDue(uint64_t dueMs);

} // namespace candrv
