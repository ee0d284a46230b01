#pragma once
// Instruments for the driver tests: in-process fakes, or fakes on
// pseudo-terminals behind the program's own terminal code (never both in one
// test); both in fake time.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SimCalibrationSource.h"
#include "SimMultimeter.h"
#include "SimSerialInstrument.h"
#include "common/RecordingPrompts.h"
#include "platform/Clock.h"
#include "platform/PromptHooks.h"
#include "platform/SerialDevice.h"

// Multimeter on COM1 and source on COM2, answered in-process; the clock is fake.
class FakeTimeInstruments : public ::testing::Test {
protected:
    static constexpr int kMeterCom = 1;
    static constexpr int kSourceCom = 2;

    void SetUp() override
    {
        ports.AttachCom(kMeterCom, meter);
        ports.AttachCom(kSourceCom, source);
    }
    void TearDown() override { platform::ClearComDeviceOverrides(); }

    platform::FakeClock clock{1000};
    platform::ScopedClock scopedClock{clock};
    platform::RecordingPrompts prompts;
    sim::SimMultimeter meter;
    sim::SimCalibrationSource source;
    sim::SimInProcessPorts ports;
};

// Fake time for instruments on pseudo-terminals; made before them.
struct PtyFakeTime {
    sim::SimPtyClock clock;
    platform::ScopedClock scoped{clock};
};

// An instrument on the master side of a pseudo-terminal; COMn points at the
// slave. Served in fake time when a PtyFakeTime was made before it.
template <class Instrument> struct PtyInstrument {
    explicit PtyInstrument(int comNumber) : com(comNumber), host(instrument)
    {
        EXPECT_TRUE(host.Ok()) << host.Error();
        platform::SetComDeviceOverride(com, host.SlavePath());
    }
    ~PtyInstrument() { platform::SetComDeviceOverride(com, ""); }
    int com;
    Instrument instrument;
    sim::SimPtyHost host;
};
