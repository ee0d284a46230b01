/*
 * Answers the CANlib calls from a virtual CAN bus and loads the shared library that forwards to
 * them. OpenCanlibLibrary loads that library and hands it CanlibHost(), a table of pointers to the
 * functions in namespace host. Those functions share one KvaserState: canInitializeLibrary has to
 * run before canOpenChannel, whose result is a number that later calls turn back into a Handle
 * with Find. Frames then travel through the handle's DriverPort, which canBusOn activates. Many of
 * the calls first pass through Enter, where a script can make them fail before they touch any
 * state.
 */
#include "candrv/KvaserCanlib.h"

#include <cstring>
#include <dlfcn.h>
#include <map>
#include <memory>
#include <mutex>
#include <unistd.h>

#include "candrv/DriverPort.h"
#include "candrv/StandIns.h"
#include "platform/Clock.h"

namespace candrv {

// The entry list is expanded with a macro that turns each name into a string, so names and order
// come from the same list that fills the host table. More entries than kCanlibEntryCount would not
// compile; fewer would leave null pointers at the end.
const char* const kCanlibEntryNames[kCanlibEntryCount] = {
#define MORVALINK_CANLIB_NAME(result, name, params, args) #name,
    MORVALINK_CANLIB_ENTRIES(MORVALINK_CANLIB_NAME)
#undef MORVALINK_CANLIB_NAME
};

namespace {

// One opened channel. `channel` is the index the caller passed, while the port is built on the bus
// number derived from it. The bitrate is stored and reported back, and stays 0 until it is set.
struct Handle {
    explicit Handle(int bus) : port(bus) {}
    int channel = 0;
    int32_t bitrate = 0;
    DriverPort port; // active while on bus
};

struct KvaserState {
    std::mutex mutex;
    bool initialised = false;
    int32_t nextHandle = 1; // 0 means "none" to the back-end
    // Shared ownership lets a call that is still waiting on a handle finish after canClose has
    // removed it from the map.
    std::map<int32_t, std::shared_ptr<Handle>> handles;
    void* library = nullptr;
};

KvaserState& State()
{
    static KvaserState state;
    return state;
}

// Returns 0 unless a failure is scripted for this name, so callers can leave early on any non-zero
// result.
canStatus Enter(const char* name, const std::string& args)
{
    return KvaserScript().Enter(name, args);
}

// The mutex is released on return, so a long wait on the found handle does not block the other
// calls. An unknown number gives null.
std::shared_ptr<Handle> Find(int32_t h)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    auto it = State().handles.find(h);
    return it == State().handles.end() ? nullptr : it->second;
}

// Each output is optional. Only f.dlc bytes are copied: a 3-byte frame leaves the rest of the
// caller's buffer as it was.
void ToMessage(const VirtualFrame& f, int32_t* id, void* msg, uint32_t* dlc, uint32_t* flag, uint32_t* time)
{
    if (id)
        *id = static_cast<int32_t>(f.id);
    if (msg)
        std::memcpy(msg, f.data, f.dlc);
    if (dlc)
        *dlc = f.dlc;
    if (flag)
        *flag = (f.extended ? canMSG_EXT : canMSG_STD) | (f.rtr ? canMSG_RTR : 0);
    if (time)
        *time = static_cast<uint32_t>(f.timeMs);
}

// Compares the number alone, so a standard and an extended frame with the same identifier both
// match.
std::function<bool(const VirtualFrame&)> WithId(int32_t id)
{
    return [id](const VirtualFrame& f) { return f.id == static_cast<uint32_t>(id); };
}

namespace host {

void canInitializeLibrary()
{
    // This function returns nothing, so a scripted status has no effect here beyond the call being
    // logged.
    Enter("canInitializeLibrary", "");
    std::lock_guard<std::mutex> lock(State().mutex);
    State().initialised = true;
}

canStatus canOpenChannel(int32_t channel, int32_t flags)
{
    if (canStatus s = Enter("canOpenChannel", std::to_string(channel) + "," + std::to_string(flags)))
        return s;
    // Fetched before the state's mutex is taken, so this file does not acquire the setup's mutex
    // while holding its own.
    const StandInSetup& setup = CurrentSetup();
    std::lock_guard<std::mutex> lock(State().mutex);
    if (!State().initialised)
        return canERR_NOTINITIALIZED;
    // With kvaserChannels at 2, channels 0 and 1 can be opened and channel 2 is not found.
    if (channel < 0 || channel >= setup.kvaserChannels || !setup.kvaser.channelAvailable)
        return canERR_NOTFOUND;
    // The number rises with each open and is not handed out again after canClose; only
    // ResetKvaserStandIn restarts it.
    const int32_t h = State().nextHandle++;
    // Channels map to consecutive buses: with busChannel 4, channel 1 gets a port on bus 5.
    auto handle = std::make_shared<Handle>(setup.kvaser.busChannel + channel);
    handle->channel = channel;
    State().handles[h] = std::move(handle);
    return h;
}

canStatus canClose(int32_t h)
{
    if (canStatus s = Enter("canClose", std::to_string(h)))
        return s;
    std::lock_guard<std::mutex> lock(State().mutex);
    // erase returns the number of entries removed, so closing the same handle twice gives
    // canERR_INVHANDLE the second time.
    return State().handles.erase(h) ? canOK : canERR_INVHANDLE;
}

uint16_t canGetVersion()
{
    Enter("canGetVersion", "");
    return 0x0500;
}

canStatus canBusOn(int32_t h)
{
    if (canStatus s = Enter("canBusOn", std::to_string(h)))
        return s;
    auto handle = Find(h);
    if (!handle)
        return canERR_INVHANDLE;
    handle->port.SetActive(true);
    return canOK;
}

canStatus canBusOff(int32_t h)
{
    if (canStatus s = Enter("canBusOff", std::to_string(h)))
        return s;
    auto handle = Find(h);
    if (!handle)
        return canERR_INVHANDLE;
    handle->port.SetActive(false);
    return canOK;
}

canStatus canSetBitrate(int32_t h, int32_t bitrate)
{
    if (canStatus s = Enter("canSetBitrate", std::to_string(h) + "," + std::to_string(bitrate)))
        return s;
    auto handle = Find(h);
    if (!handle)
        return canERR_INVHANDLE;
    // Accepts 1 to 1000000: 500000 is stored, while 0 and 1000001 are refused and leave the
    // earlier bitrate in place.
    if (bitrate <= 0 || bitrate > 1000000)
        return canERR_PARAM;
    handle->bitrate = bitrate;
    return canOK;
}

// The segment parameters are ignored. The call is logged and scripted under the name
// canSetBitrate, because that function does the work.
canStatus canSetBusParams(int32_t h, int32_t freq, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t)
{
    return canSetBitrate(h, freq);
}

// Fills in the bitrate only, which is 0 if none was set; the other outputs are left untouched.
canStatus canGetBusParams(int32_t h, int32_t* freq, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*)
{
    auto handle = Find(h);
    if (!handle)
        return canERR_INVHANDLE;
    if (freq)
        *freq = handle->bitrate;
    return canOK;
}

canStatus canSetBusOutputControl(int32_t h, uint32_t)
{
    return Find(h) ? canOK : canERR_INVHANDLE;
}

canStatus canGetBusOutputControl(int32_t h, uint32_t* control)
{
    if (control)
        *control = 4; // normal output
    return Find(h) ? canOK : canERR_INVHANDLE;
}

canStatus canAccept(int32_t h, int32_t, uint32_t)
{
    return Find(h) ? canOK : canERR_INVHANDLE;
}

canStatus canReadStatus(int32_t h, uint32_t* flags)
{
    auto handle = Find(h);
    if (!handle)
        return canERR_INVHANDLE;
    if (flags)
        *flags = handle->port.Active() ? 0x08 : 0x04; // error active / bus off
    return canOK;
}

canStatus canReadErrorCounters(int32_t h, uint32_t* tx, uint32_t* rx, uint32_t* overruns)
{
    // The counters are cleared before the handle is checked, so the caller gets zeros even along
    // with canERR_INVHANDLE.
    for (uint32_t* p : {tx, rx, overruns}) {
        if (p)
            *p = 0;
    }
    return Find(h) ? canOK : canERR_INVHANDLE;
}

canStatus canWrite(int32_t h, int32_t id, const void* msg, uint32_t dlc, uint32_t flag)
{
    if (canStatus s = Enter("canWrite", ""))
        return s;
    auto handle = Find(h);
    if (!handle)
        return canERR_INVHANDLE;
    if (!handle->port.Active())
        return canERR_NOTINITIALIZED; // not on bus
    // Checked before dlc is narrowed to 8 bits and used as a copy length. A null msg is accepted
    // for an empty frame.
    if (dlc > 8 || (!msg && dlc > 0) || id < 0)
        return canERR_PARAM;
    VirtualFrame f;
    f.id = static_cast<uint32_t>(id);
    // The extended bit alone decides the frame format; without it the frame is standard.
    f.extended = (flag & canMSG_EXT) != 0;
    f.rtr = (flag & canMSG_RTR) != 0;
    f.dlc = static_cast<uint8_t>(dlc);
    if (dlc)
        std::memcpy(f.data, msg, dlc);
    return handle->port.Send(f) ? canOK : canERR_PARAM;
}

// Has nothing to wait for, because a written frame is sent during canWrite itself. The timeout is
// therefore ignored.
canStatus canWriteSync(int32_t h, uint32_t)
{
    return Find(h) ? canOK : canERR_INVHANDLE;
}

canStatus canRead(int32_t h, int32_t* id, void* msg, uint32_t* dlc, uint32_t* flag, uint32_t* time)
{
    if (canStatus s = Enter("canRead", ""))
        return s;
    auto handle = Find(h);
    if (!handle)
        return canERR_INVHANDLE;
    VirtualFrame f;
    if (!handle->port.Receive(f))
        return canERR_NOMSG;
    ToMessage(f, id, msg, dlc, flag, time);
    return canOK;
}

canStatus canReadWait(int32_t h, int32_t* id, void* msg, uint32_t* dlc, uint32_t* flag, uint32_t* time,
                      uint32_t timeoutMs)
{
    if (canStatus s = Enter("canReadWait", std::to_string(timeoutMs)))
        return s;
    auto handle = Find(h);
    if (!handle)
        return canERR_INVHANDLE;
    VirtualFrame f;
    // The wait condition itself receives the frame, so no other reader can take it between the end
    // of the wait and the read.
    if (!WaitUntil([&] { return handle->port.Receive(f); }, timeoutMs))
        return canERR_TIMEOUT;
    ToMessage(f, id, msg, dlc, flag, time);
    return canOK;
}

// Common body of canReadSpecific and canReadSpecificSkip. `name` keeps them apart in the call log
// and the script, and `skip` is passed on to ReceiveMatching.
canStatus ReadWithId(const char* name, int32_t h, int32_t id, void* msg, uint32_t* dlc, uint32_t* flag, uint32_t* time,
                     bool skip)
{
    if (canStatus s = Enter(name, std::to_string(id)))
        return s;
    auto handle = Find(h);
    if (!handle)
        return canERR_INVHANDLE;
    VirtualFrame f;
    if (!handle->port.ReceiveMatching(WithId(id), f, skip))
        return canERR_NOMSG;
    // The identifier is not reported, since the caller asked for it.
    ToMessage(f, nullptr, msg, dlc, flag, time);
    return canOK;
}

canStatus canReadSpecific(int32_t h, int32_t id, void* msg, uint32_t* dlc, uint32_t* flag, uint32_t* time)
{
    return ReadWithId("canReadSpecific", h, id, msg, dlc, flag, time, false);
}

canStatus canReadSpecificSkip(int32_t h, int32_t id, void* msg, uint32_t* dlc, uint32_t* flag, uint32_t* time)
{
    return ReadWithId("canReadSpecificSkip", h, id, msg, dlc, flag, time, true);
}

canStatus canReadSync(int32_t h, uint32_t timeoutMs)
{
    if (canStatus s = Enter("canReadSync", std::to_string(timeoutMs)))
        return s;
    auto handle = Find(h);
    if (!handle)
        return canERR_INVHANDLE;
    // Only tests for a ready frame and hands none out; the caller still has to read it.
    return WaitUntil([&] { return handle->port.HasReady(); }, timeoutMs) ? canOK : canERR_TIMEOUT;
}

canStatus canReadSyncSpecific(int32_t h, int32_t id, uint32_t timeoutMs)
{
    if (canStatus s = Enter("canReadSyncSpecific", std::to_string(id) + "," + std::to_string(timeoutMs)))
        return s;
    auto handle = Find(h);
    if (!handle)
        return canERR_INVHANDLE;
    const auto match = WithId(id);
    return WaitUntil([&] { return handle->port.HasReadyMatching(match); }, timeoutMs) ? canOK : canERR_TIMEOUT;
}

// Accepts a valid handle but keeps neither of the other arguments.
canStatus canSetNotify(int32_t h, intptr_t, uint32_t)
{
    return Find(h) ? canOK : canERR_INVHANDLE;
}

canStatus canTranslateBaud(int32_t* freq, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*)
{
    return freq ? canOK : canERR_PARAM;
}

canStatus canGetErrorText(canStatus err, char* buf, uint32_t bufSize)
{
    // The scripted status is ignored, so an error text can still be fetched while other calls are
    // made to fail.
    Enter("canGetErrorText", std::to_string(err));
    if (!buf || bufSize == 0)
        return canERR_PARAM;
    const char* text = "Unknown error";
    switch (err) {
    case canOK:
        text = "No error";
        break;
    case canERR_PARAM:
        text = "Error in parameter";
        break;
    case canERR_NOMSG:
        text = "No messages available";
        break;
    case canERR_NOTFOUND:
        text = "Specified device not found";
        break;
    case canERR_NOMEM:
        text = "Out of memory";
        break;
    case canERR_NOCHANNELS:
        text = "No channels avaliable";
        break;
    case canERR_TIMEOUT:
        text = "Timeout occurred";
        break;
    case canERR_NOTINITIALIZED:
        text = "Library not initialized";
        break;
    case canERR_INVHANDLE:
        text = "Handle is invalid";
        break;
    case canERR_HARDWARE:
        text = "A hardware error was detected";
        break;
    case canERR_NOT_IMPLEMENTED:
        text = "Not implemented";
        break;
    default:
        break;
    }
    // Cuts the text to the buffer and terminates it: "No error" needs a bufSize of 9, and a
    // bufSize of 3 yields "No".
    snprintf(buf, bufSize, "%s", text);
    return canOK;
}

canStatus canIoCtl(int32_t h, uint32_t func, void*, uint32_t)
{
    if (canStatus s = Enter("canIoCtl", std::to_string(func)))
        return s;
    auto handle = Find(h);
    if (!handle)
        return canERR_INVHANDLE;
    if (func == canIOCTL_FLUSH_RX_BUFFER)
        handle->port.Flush();
    else if (func != canIOCTL_FLUSH_TX_BUFFER) // frames leave at once: nothing waits to be sent
        return canERR_NOT_IMPLEMENTED;
    return canOK;
}

uint32_t canReadTimer(int32_t)
{
    // Ignores the handle. The cast keeps the low 32 bits, so the value starts again from 0 after
    // about 49.7 days' worth of milliseconds.
    return static_cast<uint32_t>(platform::NowMs());
}

canStatus canGetNumberOfChannels(int32_t* channelCount)
{
    if (!channelCount)
        return canERR_PARAM;
    *channelCount = CurrentSetup().kvaserChannels;
    return canOK;
}

canStatus canGetChannelData(int32_t channel, int32_t, void* buffer, size_t bufSize)
{
    if (channel < 0 || channel >= CurrentSetup().kvaserChannels)
        return canERR_NOTFOUND;
    // The requested item is not looked at: the answer is a zeroed buffer, which reads as the
    // number 0 or an empty string.
    if (buffer && bufSize)
        std::memset(buffer, 0, bufSize);
    return canOK;
}

// The same wait as canReadSync, but without a log entry or a scripted failure.
canStatus canWaitForEvent(int32_t h, uint32_t timeoutMs)
{
    auto handle = Find(h);
    if (!handle)
        return canERR_INVHANDLE;
    return WaitUntil([&] { return handle->port.HasReady(); }, timeoutMs) ? canOK : canERR_TIMEOUT;
}

} // namespace host

CanlibApi MakeHostTable()
{
    CanlibApi api;
// Assigns each table member the host function of the same name, so an entry in the list without
// such a function does not compile.
#define MORVALINK_CANLIB_HOST(result, name, params, args) api.name = &host::name;
    MORVALINK_CANLIB_ENTRIES(MORVALINK_CANLIB_HOST)
#undef MORVALINK_CANLIB_HOST
    return api;
}

std::string ProgramFolder()
{
    char path[4096];
    // readlink adds no terminator, so one byte is held back for it.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    path[n] = '\0';
    std::string text(path);
    const size_t slash = text.rfind('/');
    // "/opt/app/tool" gives "/opt/app". "/tool" gives an empty string, which still forms a correct
    // path once the caller appends "/" and the file name.
    return slash == std::string::npos ? "." : text.substr(0, slash);
}

} // namespace

const CanlibApi& CanlibHost()
{
    static const CanlibApi table = MakeHostTable();
    return table;
}

std::string CanlibLibraryPath()
{
    const std::string& dir = CurrentSetup().canlibDir;
    return (dir.empty() ? ProgramFolder() : dir) + "/libmorvalink_canlib.so";
}

void* OpenCanlibLibrary(const std::string& path)
{
    if (!CurrentSetup().kvaser.present || path.empty() || path.find('/') == std::string::npos)
        return nullptr; // not installed; never searched on the library path
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return nullptr;
    // The library gets its table before the caller can look up any entry point. One without the
    // attach entry is still returned as loaded.
    if (auto attach = reinterpret_cast<CanlibAttachFn>(dlsym(library, kCanlibAttachEntry)))
        attach(&CanlibHost());
    std::lock_guard<std::mutex> lock(State().mutex);
    State().library = library;
    return library;
}

void* CanlibSymbol(void* library, const char* name)
{
    if (!library || !name || CurrentSetup().missingCanlibEntry == name)
        return nullptr;
    return dlsym(library, name);
}

int CloseCanlibLibrary(void* library)
{
    if (!library)
        return -1;
    // Returns before the state changes, so after this simulated failure KvaserLibraryLoaded still
    // reports true.
    if (CurrentSetup().canlibCloseFails)
        return -1;
    {
        // The inner block releases the mutex before dlclose, which may run the library's own
        // unload code.
        std::lock_guard<std::mutex> lock(State().mutex);
        if (State().library == library)
            State().library = nullptr;
    }
    return dlclose(library);
}

int KvaserOpenHandles()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    return static_cast<int>(State().handles.size());
}

bool KvaserLibraryLoaded()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().library != nullptr;
}

void ResetKvaserStandIn()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    // The library pointer is left alone, because a reset does not unload the library. Channels
    // need canInitializeLibrary again before they open.
    State().handles.clear();
    State().initialised = false;
    State().nextHandle = 1;
}

} // namespace candrv
