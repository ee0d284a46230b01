#pragma once
// Simulated instruments on a serial line. An instrument sees the bytes the
// program sends and queues its answers with a due time; two transports carry
// the bytes:
//  - SimPtyHost: the master side of a pseudo-terminal pair; the program opens
//    the slave device through its COM name. Served by a thread in real time,
//    or, made while a SimPtyClock is installed, by that clock's sleeps in fake
//    time. The host keeps a slave descriptor open, so the master never reads
//    EIO between the program's open/close cycles.
//  - SimInProcessPorts: device paths answered inside the process behind the
//    platform's serial-device interface, timed by platform::Clock (fake-time tests).
// The two never mix in one test.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/SerialDevice.h"

namespace sim {

// Knobs shared by the simulated instruments.
struct SimInstrumentFaults {
    bool silent = false;         // never answers
    int sparedAnswers = 0;       // (meter) silent only after this many answers (the program's look at the bench)
    bool garbled = false;        // answers "ERR"
    bool slow = false;           // the answer comes 750 ms late, in two parts with a 150 ms pause inside
    bool overlong = false;       // the answer is longer than 99 characters
    bool nak = false;            // (source) a command is refused with NAK
    bool noLineEnd = false;      // the answer carries no CR (nor LF)
    bool unopenable = false;     // (in-process) the port cannot be opened
    uint32_t replyDelayMs = 300; // after the query (or the fetch request)
    std::string rawReply;        // when set, sent as it stands (no line end added) in place of the answer text
};

class SimSerialInstrument {
public:
    // A command without its terminator ends when the line stays quiet this long.
    static constexpr uint32_t kIdleGapMs = 50;
    static constexpr uint32_t kSlowGapMs = 150;
    static constexpr uint32_t kSlowLateMs = 750;

    virtual ~SimSerialInstrument() = default;

    // Transport side.
    void Receive(const uint8_t* data, size_t count, uint64_t nowMs);
    void Idle(uint64_t nowMs);
    // Bytes due by `nowMs`, taken from the queue.
    std::string TakeDue(uint64_t nowMs);
    std::optional<uint64_t> NextDue() const;

    // Test side. Faults() is for the thread that also drives the instrument
    // (in-process, or inside the value callbacks); a test beside a pty thread
    // changes the knobs with EditFaults, under the instrument's lock.
    SimInstrumentFaults& Faults() { return m_faults; }
    template <class Edit> void EditFaults(Edit edit)
    {
        std::lock_guard lock(m_mutex);
        edit(m_faults);
    }
    std::string Received() const;
    void ClearReceived();
    std::mutex& Mutex() const { return m_mutex; }

protected:
    // Called under the mutex.
    virtual void OnBytes(const uint8_t* data, size_t count, uint64_t nowMs) = 0;
    virtual void OnIdle(uint64_t /*nowMs*/) {}
    void Queue(std::string bytes, uint64_t dueMs);
    // Queues prefix + text + lineEnd + suffix with the knobs applied: silent
    // sends nothing, rawReply replaces text and line end, garbled/overlong
    // replace the text, noLineEnd drops the line end, slow delays the whole and
    // splits it in two with a pause inside.
    void QueueAnswer(const std::string& prefix, std::string text, const std::string& lineEnd, const std::string& suffix,
                     uint64_t dueMs);

    SimInstrumentFaults m_faults;

private:
    mutable std::mutex m_mutex;
    std::string m_received;
    std::multimap<uint64_t, std::string> m_outbox;
};

// Device paths answered by in-process instruments. Installs the platform's
// device opener for its lifetime; paths it does not know open as real devices.
class SimInProcessPorts {
public:
    SimInProcessPorts();
    ~SimInProcessPorts();
    SimInProcessPorts(const SimInProcessPorts&) = delete;
    SimInProcessPorts& operator=(const SimInProcessPorts&) = delete;

    void Attach(const std::string& path, SimSerialInstrument& instrument);
    // Attaches under a made-up path and points COMn at it.
    void AttachCom(int comNumber, SimSerialInstrument& instrument);
    // Number of opens of a path so far.
    int Opens(const std::string& path) const;

private:
    struct Slot {
        SimSerialInstrument* instrument = nullptr;
        bool open = false;
        int opens = 0;
    };
    class Device;
    std::unique_ptr<platform::ISerialDevice> Open(const std::string& path, std::string* error);

    mutable std::mutex m_mutex;
    std::map<std::string, Slot> m_slots;
};

class SimPtyClock;

// An instrument on the master side of a fresh pseudo-terminal pair. Made
// while a SimPtyClock is installed, it is served by that clock; else by a
// thread of its own in real time, joined in the destructor.
class SimPtyHost {
public:
    explicit SimPtyHost(SimSerialInstrument& instrument);
    ~SimPtyHost();
    SimPtyHost(const SimPtyHost&) = delete;
    SimPtyHost& operator=(const SimPtyHost&) = delete;

    bool Ok() const { return m_master >= 0; }
    const std::string& Error() const { return m_error; }
    // The slave device the program opens.
    const std::string& SlavePath() const { return m_slavePath; }

private:
    friend class SimPtyClock;
    void Run();
    // Takes every byte the program has written, ends a command at its pause,
    // and writes the answers due by `nowMs`.
    void Serve(uint64_t nowMs);
    // When Serve has work next without a new byte: an answer due, a pause that ends a command.
    std::optional<uint64_t> NextWork() const;

    SimSerialInstrument& m_instrument;
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
    std::string m_error;
    uint64_t m_lastByteMs = 0;
    bool m_pending = false;
    SimPtyClock* m_clock = nullptr;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Fake time for instruments on pseudo-terminals, so a test of the program's
// terminal path waits for nothing: a sleep of the thread that made the clock
// serves the hosts made under it at the instant it starts (the bytes written
// before it), then steps from one instant with work for a host to the next
// up to its end. Answers and time-outs keep their timing in clock time. The
// terminal layer is the kernel's: a read on either side sees every byte the
// other side wrote before it. Other threads' sleeps wait a real millisecond
// and leave the clock alone.
class SimPtyClock : public platform::FakeClock {
public:
    SimPtyClock() : FakeClock(1000) {}
    void SleepMs(uint32_t ms) override;
    // Without time passing: every byte the program wrote so far reaches its
    // instrument, and the answers due now reach the program (a test looks at
    // what an instrument received after a step that ends with a write).
    void Serve() { SleepMs(0); }

private:
    friend class SimPtyHost;
    void Attach(SimPtyHost& host);
    void Detach(SimPtyHost& host);
    void ServeHosts();

    const std::thread::id m_thread = std::this_thread::get_id();
    std::mutex m_mutex;
    std::vector<SimPtyHost*> m_hosts;
};

} // namespace sim
