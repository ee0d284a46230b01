#pragma once
// The receive thread of online measurement: while a module dialog shows live
// values, one thread reads every frame the active CAN back-end delivers and
// hands it to the live-value decoder (bus/LiveValues.h) of the CCP master
// inside the module bus.
//
// Rules: one thread at a time; the measured module and its decoding set-up
// are captured when measuring starts, and the module array must not change
// while the thread runs; the run flag is set before the thread starts, and
// StopMeasurement returns only after the thread has ended. While it runs, the
// user interface reads live values only (through the table's lock) and does
// no bus work on the same back-end.
#include <atomic>
#include <cstdint>

#include "bus/CcpMaster.h"
#include "bus/LiveValues.h"

// The thread runs while this is non-zero (set by StartMeasurement, cleared by StopMeasurement).
extern std::atomic<int32_t> g_RxThreadRun;
// Frames are decoded only while it is set (initially 1), except on a back-end
// that hears only the identifiers it registered (CCanBackend::DecodesWithoutDispatch).
extern std::atomic<uint8_t> g_RxDispatchEnabled;
// When set, every driver event with a text of its own is written into the protocol log.
extern std::atomic<int32_t> g_RxTraceEvents;
// The user's SI-unit preference as the decoder sees it; the application keeps
// it equal to its own setting (read when measuring starts).
extern std::atomic<bool> g_RxForceSiUnits;

// Starts online measurement of the caller's measured-module override, else of
// the module selected in the module list. `kind` is read once, here. The
// averaging is set up on the CCP master inside the module bus when
// useBusMaster is set (and a bus exists), else on the caller; the thread
// decodes through that same master. A running thread is stopped first.
// 0 started; -1 nothing to measure (no configuration or module), nothing started.
int32_t StartMeasurement(CCcpMaster& caller, const uint16_t* kind, int32_t averagingCount, bool useBusMaster,
                         ICcpTraceSink* sink);
// Clears the run flag and waits until the thread has ended. Without a thread: nothing.
void StopMeasurement();

// True from the thread's start until its last statement.
bool IsReceiveThreadAlive();
// True while the running thread's back-end has its identifiers: frames sent
// from then on reach it.
bool IsReceiveThreadReceiving();
// Passes the receive loop has made since the program started (tests wait on it).
uint64_t ReceiveThreadPasses();
// Blocks until the loop has made `passes` passes in all, the thread has
// ended, or `realMs` milliseconds of the real clock have passed; true for the
// first. A caller that hands frames to the thread learns so that they were
// taken without spinning on the count.
bool AwaitReceiveThreadPasses(uint64_t passes, uint32_t realMs);
// Index of the module being measured; -1 while none.
int MeasuredModuleIndex();
// The decoding set-up and kind of the running measurement; false while none runs.
bool MeasuredPlan(LiveModulePlan& plan, uint16_t& kind);
