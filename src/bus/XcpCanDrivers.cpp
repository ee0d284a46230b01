// The XCP transport's driver calls and handles, from the CAN back-ends of the
// table: each back-end that carries XCP binds its own calls and hands over
// its open handles. Several back-ends may share one driver kind (one call
// shape); each keeps its own calls.
#include "bus/CanBackends.h"
#include "bus/XcpCanTransport.h"

const XcpDriverCalls& XcpDefaultDriverCalls()
{
    static const XcpDriverCalls calls = [] {
        // Per kind the first back-end of the table: a later one of the same
        // shape brings its calls through XcpBackendDriver, never in here.
        XcpDriverCalls bound;
        for (CCanBackend* backend : CanBackendTable()) {
            XcpDriverCalls own;
            backend->BindXcpCalls(own);
            if (!bound.kvaser)
                bound.kvaser = own.kvaser;
            if (!bound.vectorCan)
                bound.vectorCan = own.vectorCan;
            if (!bound.vectorXl)
                bound.vectorXl = own.vectorXl;
        }
        return bound;
    }();
    return calls;
}

XcpDriverHandles XcpBackendDriver(int32_t activeCanHardware, uint32_t& driverKind, XcpDriverCalls* calls)
{
    driverKind = kXcpDriverNone;
    if (calls)
        *calls = XcpDefaultDriverCalls();
    // Vector CAN before Vector XL, as the table has them.
    for (CCanBackend* backend : CanBackendTable()) {
        if (backend->HardwareValue() != activeCanHardware || !backend->Present() ||
            backend->XcpDriverKind() == kXcpDriverNone)
            continue;
        driverKind = backend->XcpDriverKind();
        if (calls)
            backend->BindXcpCalls(*calls);
        return backend->XcpHandles();
    }
    return {};
}

void XcpBindBackendDriver(CXcpCanTransport& transport, int32_t activeCanHardware)
{
    uint32_t kind = kXcpDriverNone;
    XcpDriverCalls calls;
    const XcpDriverHandles handles = XcpBackendDriver(activeCanHardware, kind, &calls);
    transport.SetDriverCalls(calls);
    transport.SetDriver(kind, handles);
}
