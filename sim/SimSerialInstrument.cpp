/*
 * Carries bytes between the program and a simulated instrument, and holds each answer back until
 * its due time. Received bytes go to OnBytes, which may put answers into the time-ordered outbox;
 * a transport fetches them with TakeDue. The in-process device does this inside the program's own
 * read and write calls. The pseudo-terminal host does it in Serve, called by its own thread or by
 * the sleeps of a fake clock, and also reports a quiet line through Idle. One mutex per instrument
 * guards the outbox, the record of received bytes and the calls into the derived class.
 */
#include "SimSerialInstrument.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "platform/Clock.h"

namespace sim {

// ----- instrument -----

void SimSerialInstrument::Receive(const uint8_t* data, size_t count, uint64_t nowMs)
{
    // The lock stays held through OnBytes, so an override must not call the public methods that
    // lock it again; Queue and QueueAnswer take no lock for this reason.
    std::lock_guard lock(m_mutex);
    m_received.append(reinterpret_cast<const char*>(data), count);
    OnBytes(data, count, nowMs);
}

void SimSerialInstrument::Idle(uint64_t nowMs)
{
    std::lock_guard lock(m_mutex);
    OnIdle(nowMs);
}

std::string SimSerialInstrument::TakeDue(uint64_t nowMs)
{
    std::lock_guard lock(m_mutex);
    std::string due;
    // The outbox is sorted by due time, and answers due at the same instant keep the order they
    // were queued in. With entries at 300 and 450, a call at 400 takes only the first.
    while (!m_outbox.empty() && m_outbox.begin()->first <= nowMs) {
        due += m_outbox.begin()->second;
        m_outbox.erase(m_outbox.begin());
    }
    return due;
}

std::optional<uint64_t> SimSerialInstrument::NextDue() const
{
    std::lock_guard lock(m_mutex);
    if (m_outbox.empty())
        return std::nullopt;
    return m_outbox.begin()->first;
}

std::string SimSerialInstrument::Received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

void SimSerialInstrument::ClearReceived()
{
    std::lock_guard lock(m_mutex);
    m_received.clear();
}

void SimSerialInstrument::Queue(std::string bytes, uint64_t dueMs)
{
    m_outbox.emplace(dueMs, std::move(bytes));
}

void SimSerialInstrument::QueueAnswer(const std::string& prefix, std::string text, const std::string& lineEnd,
                                      const std::string& suffix, uint64_t dueMs)
{
    // The spared count drops only while silent is set: with 2 spared, two answers still go out and
    // the third is swallowed.
    if (m_faults.silent) {
        if (m_faults.sparedAnswers <= 0)
            return;
        --m_faults.sparedAnswers;
    }
    std::string body;
    // A raw reply overrides garbled, overlong and noLineEnd, but prefix, suffix and the slow
    // timing still apply to it.
    if (!m_faults.rawReply.empty()) {
        body = m_faults.rawReply;
    } else {
        if (m_faults.garbled)
            text = "ERR";
        // Pads with zeros up to 120 characters; a longer text is not cut. Coming after garbled, it
        // can also stretch "ERR".
        if (m_faults.overlong)
            text.resize(std::max<size_t>(text.size(), 120), '0');
        body = text + (m_faults.noLineEnd ? std::string() : lineEnd);
    }
    std::string whole = prefix + body + suffix;
    if (m_faults.slow && whole.size() > 1) {
        // Late: the answer starts after the program began to read (a second
        // after its query), and pauses in the middle.
        const size_t half = whole.size() / 2;
        // An answer of 10 bytes due at 1000 sends 5 bytes at 1750 and the other 5 at 1900.
        Queue(whole.substr(0, half), dueMs + kSlowLateMs);
        Queue(whole.substr(half), dueMs + kSlowLateMs + kSlowGapMs);
        return;
    }
    Queue(std::move(whole), dueMs);
}

// ----- in-process transport -----

class SimInProcessPorts::Device : public platform::ISerialDevice {
public:
    Device(SimInProcessPorts& owner, std::string path, SimSerialInstrument& instrument)
        : m_owner(owner), m_path(std::move(path)), m_instrument(instrument)
    {
    }
    ~Device() override
    {
        // Closing the port ends whatever the program sent last, as a pause would.
        m_instrument.Idle(platform::NowMs());
        // Frees the path for the next Open; the owner has to outlive its devices for this.
        std::lock_guard lock(m_owner.m_mutex);
        m_owner.m_slots[m_path].open = false;
    }

    bool Configure(const platform::SerialLineSettings&, std::string*) override { return true; }

    bool Purge(bool input, bool /*output*/) override
    {
        // Drops only what is due by now; an answer with a later due time stays queued and still
        // arrives. Output needs no purge, since Write hands over its bytes at once.
        if (input) {
            m_instrument.TakeDue(platform::NowMs());
            m_in.clear();
        }
        return true;
    }

    int Write(const void* data, size_t count) override
    {
        // The instrument handles the bytes on the caller's thread before Write returns, so a write
        // is never partial.
        m_instrument.Receive(static_cast<const uint8_t*>(data), count, platform::NowMs());
        return static_cast<int>(count);
    }

    int ReadByte(uint8_t& byte, uint32_t timeoutMs) override
    {
        const uint64_t deadline = platform::NowMs() + timeoutMs;
        for (;;) {
            const uint64_t now = platform::NowMs();
            // Fetching comes before the deadline check, so a time-out of 0 still polls once and a
            // byte due exactly at the deadline is delivered.
            m_in += m_instrument.TakeDue(now);
            if (!m_in.empty()) {
                byte = static_cast<uint8_t>(m_in.front());
                m_in.erase(0, 1);
                return 1;
            }
            if (now >= deadline)
                return 0;
            uint64_t until = deadline;
            // Sleeps to the next due answer or the deadline, whichever is earlier. An answer that
            // became due meanwhile still costs 1 ms, so the clock moves on in each round.
            if (auto next = m_instrument.NextDue())
                until = std::min(until, std::max(*next, now + 1));
            platform::SleepMs(static_cast<uint32_t>(until - now));
        }
    }

private:
    SimInProcessPorts& m_owner;
    std::string m_path;
    SimSerialInstrument& m_instrument;
    std::string m_in;
};

SimInProcessPorts::SimInProcessPorts()
{
    // The opener captures this object, so the destructor has to take it out again.
    platform::SetSerialDeviceOpener([this](const std::string& path, std::string* error) { return Open(path, error); });
}

SimInProcessPorts::~SimInProcessPorts()
{
    platform::SetSerialDeviceOpener(nullptr);
}

void SimInProcessPorts::Attach(const std::string& path, SimSerialInstrument& instrument)
{
    std::lock_guard lock(m_mutex);
    // Attaching a known path again swaps the instrument but keeps the open state and the count.
    m_slots[path].instrument = &instrument;
}

void SimInProcessPorts::AttachCom(int comNumber, SimSerialInstrument& instrument)
{
    const std::string path = "/sim/instrument" + std::to_string(comNumber);
    Attach(path, instrument);
    platform::SetComDeviceOverride(comNumber, path);
}

int SimInProcessPorts::Opens(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_slots.find(path);
    return it == m_slots.end() ? 0 : it->second.opens;
}

std::unique_ptr<platform::ISerialDevice> SimInProcessPorts::Open(const std::string& path, std::string* error)
{
    SimSerialInstrument* instrument = nullptr;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_slots.find(path);
        if (it == m_slots.end()) {
            if (error)
                *error = std::strerror(ENOENT);
            return nullptr;
        }
        Slot& slot = it->second;
        // A path can be open once at a time, and a refused attempt does not count in Opens.
        if (slot.instrument->Faults().unopenable || slot.open) {
            if (error)
                *error = std::strerror(slot.open ? EBUSY : EACCES);
            return nullptr;
        }
        slot.open = true;
        ++slot.opens;
        instrument = slot.instrument;
    }
    return std::make_unique<Device>(*this, path, *instrument);
}

// ----- pseudo-terminal transport -----

namespace {

uint64_t RealNowMs()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

SimPtyHost::SimPtyHost(SimSerialInstrument& instrument) : m_instrument(instrument)
{
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128] = {};
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0 ||
        ptsname_r(m_master, name, sizeof name) != 0) {
        m_error = std::strerror(errno);
        if (m_master >= 0)
            ::close(m_master);
        // -1 makes Ok() false and keeps the destructor from closing the descriptor a second time.
        m_master = -1;
        return;
    }
    m_slavePath = name;
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (m_slave < 0 || tcgetattr(m_slave, &tio) != 0) {
        m_error = std::strerror(errno);
        if (m_slave >= 0)
            ::close(m_slave);
        ::close(m_master);
        m_master = m_slave = -1;
        return;
    }
    // The slave stays as fresh as a real port after boot, canonical with
    // echo: the program's own line set-up has to make it raw.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // The choice between clock and thread is made once, here, so a SimPtyClock must be installed
    // before the host is made.
    m_clock = dynamic_cast<SimPtyClock*>(platform::InstalledClock());
    if (m_clock != nullptr)
        m_clock->Attach(*this);
    else
        m_thread = std::thread([this] { Run(); });
}

SimPtyHost::~SimPtyHost()
{
    // Set before the join: it ends Run and also a write loop waiting for the program to read. The
    // descriptors close last, once neither thread nor clock can use them.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_clock != nullptr)
        m_clock->Detach(*this);
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
}

void SimPtyHost::Run()
{
    m_lastByteMs = RealNowMs();
    while (!m_stop) {
        // The wait ends after 5 ms even without input, so due answers and pauses are noticed too.
        pollfd p{m_master, POLLIN, 0};
        ::poll(&p, 1, 5);
        Serve(RealNowMs());
    }
}

void SimPtyHost::Serve(uint64_t now)
{
    uint8_t buffer[256];
    ssize_t n = 0;
    bool got = false;
    // The master is non-blocking, so this loop ends once the terminal is drained instead of
    // hanging there.
    while ((n = ::read(m_master, buffer, sizeof buffer)) > 0) {
        m_instrument.Receive(buffer, static_cast<size_t>(n), now);
        got = true;
    }
    if (got) {
        m_lastByteMs = now;
        m_pending = true;
    } else if (m_pending && now - m_lastByteMs >= SimSerialInstrument::kIdleGapMs) {
        // Clearing m_pending reports each pause once: after a last byte at 2000, Idle comes at the
        // first pass from 2050 on.
        m_instrument.Idle(now);
        m_pending = false;
    }
    // Taken after Receive and Idle, so an answer they queue for this instant leaves in the same
    // pass.
    const std::string out = m_instrument.TakeDue(now);
    size_t done = 0;
    while (done < out.size() && !m_stop) {
        // A full terminal buffer is tried again until there is room; another error drops the rest
        // of the answer.
        ssize_t w = ::write(m_master, out.data() + done, out.size() - done);
        if (w > 0)
            done += static_cast<size_t>(w);
        else if (w < 0 && errno != EAGAIN && errno != EINTR)
            break;
    }
}

std::optional<uint64_t> SimPtyHost::NextWork() const
{
    std::optional<uint64_t> next = m_instrument.NextDue();
    if (m_pending) {
        const uint64_t pauseEnds = m_lastByteMs + SimSerialInstrument::kIdleGapMs;
        // With a last byte at 2000 and an answer due at 2300, the pause end at 2050 comes first.
        next = next ? std::min(*next, pauseEnds) : pauseEnds;
    }
    return next;
}

// ----- fake time for pseudo-terminals -----

void SimPtyClock::Attach(SimPtyHost& host)
{
    std::lock_guard lock(m_mutex);
    m_hosts.push_back(&host);
}

void SimPtyClock::Detach(SimPtyHost& host)
{
    std::lock_guard lock(m_mutex);
    m_hosts.erase(std::remove(m_hosts.begin(), m_hosts.end(), &host), m_hosts.end());
}

void SimPtyClock::ServeHosts()
{
    // Expects the caller to hold m_mutex, which keeps the host list unchanged during the loop.
    for (SimPtyHost* host : m_hosts)
        host->Serve(NowMs());
}

void SimPtyClock::SleepMs(uint32_t ms)
{
    if (std::this_thread::get_id() != m_thread) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return;
    }
    // Held for the whole sleep, so Detach waits until no host is being served.
    std::lock_guard lock(m_mutex);
    const uint64_t end = NowMs() + ms;
    ServeHosts();
    while (NowMs() < end) {
        uint64_t next = end;
        for (const SimPtyHost* host : m_hosts)
            if (auto work = host->NextWork())
                next = std::min(next, std::max(*work, NowMs() + 1));
        // Moves the clock through the base class, as the override would lock m_mutex again. A
        // sleep of 1000 from 1000 with an answer due at 1300 steps to 1300, serves it, then goes
        // on to 2000.
        FakeClock::SleepMs(static_cast<uint32_t>(next - NowMs()));
        ServeHosts();
    }
}

} // namespace sim
