#pragma once
// A session bound to a test driver of one kind on virtual channel 0, in fake time.
#include <gtest/gtest.h>

#include <memory>

#include "XcpTestBus.h"
#include "bus/XcpSession.h"
#include "common/BusTestSupport.h"
#include "platform/Clock.h"

namespace xcptest {

inline CXcpCanAddress AddressOf(uint32_t serial)
{
    return CXcpCanAddress(0x0C000000u + serial, 0x14000000u + serial, kXcpFlagExt, kXcpFlagExt);
}

class XcpBusFixture {
protected:
    void Bind(uint32_t kind)
    {
        candrv::VirtualCanBus::ResetAll();
        m_kind = kind;
        drivers = std::make_unique<TestDrivers>();
        session.Transport().SetDriverCalls(drivers->Calls());
        session.BindDriver(kXcpTransportCan, kind, XcpDriverHandles{});
    }
    void Unbind()
    {
        drivers.reset();
        candrv::VirtualCanBus::ResetAll();
    }
    PortBuffer& Port() { return drivers->Of(m_kind); }
    uint64_t Elapsed() { return clock.NowMs() - 1000; }

    platform::FakeClock clock{1000};
    platform::ScopedClock scoped{clock};
    std::unique_ptr<TestDrivers> drivers;
    CXcpSession session;
    uint32_t m_kind = kXcpDriverVectorXl;
};

// Parameterised over the XCP driver kinds the table's back-ends name (TableXcpDriverKinds).
class XcpEachDriver : public XcpBusFixture, public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override { Bind(GetParam()); }
    void TearDown() override { Unbind(); }
};

// One driver kind (Vector XL) for behaviour that does not depend on the driver.
class XcpOnXl : public XcpBusFixture, public ::testing::Test {
protected:
    void SetUp() override { Bind(kXcpDriverVectorXl); }
    void TearDown() override { Unbind(); }
};

} // namespace xcptest
