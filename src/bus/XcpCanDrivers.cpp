// The XCP transport's driver calls and handles, from the CAN back-ends of the
// table: each back-end that carries XCP binds its own calls and hands over
// its open handles.
#include "bus/CanBackends.h"
#include "bus/XcpCanTransport.h"

const XcpDriverCalls& XcpDefaultDriverCalls()
{
    static const XcpDriverCalls calls = [] {
        XcpDriverCalls bound;
        for (CCanBackend* backend : CanBackendTable())
            backend->BindXcpCalls(bound);
        return bound;
    }();
    return calls;
}

XcpDriverHandles XcpBackendDriver(int32_t activeCanHardware, uint32_t& driverKind)
{
    driverKind = kXcpDriverNone;
    // Vector CAN before Vector XL, as the table has them.
    for (const CCanBackend* backend : CanBackendTable()) {
        if (backend->HardwareValue() != activeCanHardware || !backend->Present() ||
            backend->XcpDriverKind() == kXcpDriverNone)
            continue;
        driverKind = backend->XcpDriverKind();
        return backend->XcpHandles();
    }
    return {};
}
