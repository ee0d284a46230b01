// The CANlib stand-in library: 30 entry points by name, forwarding to the
// host side that the loading program hands over through morvalinkCanlibAttach.
// Until then every call fails as "not initialised".
#include <atomic>
#include <type_traits>

#include "candrv/CanlibApi.h"

using namespace candrv;

namespace {

std::atomic<const CanlibApi*> g_host{nullptr};

template <class R> R NotAttached()
{
    if constexpr (!std::is_void_v<R>)
        return static_cast<R>(canERR_NOTINITIALIZED);
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void morvalinkCanlibAttach(const CanlibApi* host)
{
    g_host = host;
}

#define MORVALINK_CANLIB_EXPORT(result, name, params, args)                                                            \
    __attribute__((visibility("default"))) result name params                                                          \
    {                                                                                                                  \
        const CanlibApi* host = g_host.load();                                                                         \
        if (!host || !host->name)                                                                                      \
            return NotAttached<result>();                                                                              \
        return host->name args;                                                                                        \
    }
MORVALINK_CANLIB_ENTRIES(MORVALINK_CANLIB_EXPORT)
#undef MORVALINK_CANLIB_EXPORT
}
