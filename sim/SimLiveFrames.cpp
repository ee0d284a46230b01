/*
 * Turns the module's channel records into CAN frames and sends them on its virtual bus. Pump works
 * out from the clock how many rounds are due and calls SendFrames for each; SendFrames reads the
 * records afresh, so changed settings show in the next round. m_round is shared by all channels
 * and picks both the script value and the ramp step. The module's mutex and m_mutex are taken one
 * after the other, not nested.
 */
#include "SimLiveFrames.h"

#include <algorithm>
#include <cstring>

#include "platform/Clock.h"

namespace sim {

namespace {
constexpr int kRecords = 32;
constexpr uint32_t kLiveRecordSize = 76;
} // namespace

SimLiveFrames::SimLiveFrames(SimCcpModule& module) : m_module(module) {}

SimLiveFrames::~SimLiveFrames() = default;

void SimLiveFrames::SetPeriodMs(uint32_t ms)
{
    m_periodMs = ms;
}

void SimLiveFrames::SetChannelSequence(int channel, std::vector<uint64_t> values, int widthBytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The width limit keeps the shifts in SendFrames below 64 bits. Values are picked by m_round,
    // which a new script does not reset: set after five rounds, it starts at values[5].
    m_scripts[channel] = Script{std::move(values), std::clamp(widthBytes, 1, 8)};
}

std::vector<SimLiveFrames::Channel> SimLiveFrames::ReadChannels(bool& bigEndian)
{
    std::lock_guard<std::recursive_mutex> lock(m_module.Mutex());
    const SimCcpConfig& config = m_module.Config();
    bigEndian = m_module.Memory().Read8(config.headerAddress + 5) == 2;
    std::vector<Channel> channels;
    for (int n = 0; n < kRecords; ++n) {
        uint8_t record[kLiveRecordSize];
        m_module.Memory().Read(config.channelAddress + kLiveRecordSize * static_cast<uint32_t>(n), record,
                               kLiveRecordSize);
        // Bit 0 of byte 41 marks an active channel.
        if (!(record[41] & 0x01))
            continue;
        uint32_t id = 0;
        std::memcpy(&id, &record[32], 4);
        Channel c;
        c.number = n;
        // An identifier above 11 bits counts as extended even without bit 31: 0x800 is extended,
        // 0x7FF is not.
        c.extended = (id & 0x80000000u) || (id & 0x1FFFFFFFu) > 0x7FF;
        c.id = id & 0x1FFFFFFFu;
        c.bitOffset = static_cast<uint16_t>(record[36] | (record[37] << 8));
        channels.push_back(c);
    }
    return channels;
}

int SimLiveFrames::SendFrames()
{
    bool bigEndian = false;
    const std::vector<Channel> channels = ReadChannels(bigEndian);
    // One frame per identifier, in the order the identifiers first appear.
    std::vector<candrv::VirtualFrame> frames;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const Channel& c : channels) {
            auto it = std::find_if(frames.begin(), frames.end(), [&](const candrv::VirtualFrame& f) {
                return f.id == c.id && f.extended == c.extended;
            });
            if (it == frames.end()) {
                candrv::VirtualFrame f;
                f.id = c.id;
                f.extended = c.extended;
                f.dlc = 8;
                frames.push_back(f);
                // push_back may have moved the frames, so the iterator is taken anew.
                it = frames.end() - 1;
            }
            // Round 2, channel 3 gives 2 * 257 + 3000 = 3514; the mask wraps the ramp at 65536.
            uint64_t value = (m_round * 257u + static_cast<uint64_t>(c.number) * 1000u) & 0xFFFFu;
            int width = 2;
            if (auto s = m_scripts.find(c.number); s != m_scripts.end() && !s->second.values.empty()) {
                const auto& v = s->second.values;
                value = v[std::min<size_t>(m_round, v.size() - 1)];
                width = s->second.width;
            }
            const unsigned at = c.bitOffset / 8u;
            // i counts from the low byte. With width 2 at byte 2, the low byte lands in byte 3
            // when big-endian, in byte 2 otherwise. Bytes past the eighth are dropped.
            for (int i = 0; i < width; ++i) {
                const unsigned byte =
                    bigEndian ? at + static_cast<unsigned>(width - 1 - i) : at + static_cast<unsigned>(i);
                if (byte < 8)
                    it->data[byte] = static_cast<uint8_t>(value >> (8 * i));
            }
        }
        ++m_round;
    }
    // m_mutex is free again here, so a receiver may call back into this object.
    candrv::VirtualCanBus& bus = candrv::VirtualCanBus::Channel(m_module.Config().busChannel);
    int sent = 0;
    for (const candrv::VirtualFrame& f : frames) {
        if (bus.Send(&m_module, f))
            ++sent;
    }
    m_sent += static_cast<uint64_t>(sent);
    return sent;
}

int SimLiveFrames::Pump()
{
    const uint32_t period = m_periodMs.load();
    const uint64_t now = platform::NowMs();
    uint64_t rounds = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The first call only sets the time base and sends nothing.
        if (!m_pumped) {
            m_pumped = true;
            m_lastPumpMs = now;
            return 0;
        }
        if (period == 0 || now < m_lastPumpMs + period)
            return 0;
        rounds = (now - m_lastPumpMs) / period;
        // Moves by whole periods to keep the remainder: last 1000, now 1035, period 10 gives 3
        // rounds and 1030. Rounds cut off by the limit below are lost, not postponed.
        m_lastPumpMs += rounds * period;
    }
    // A long pause does not flood the bus: at most a second's worth of rounds.
    rounds = std::min<uint64_t>(rounds, std::max<uint64_t>(1, 1000 / period));
    int sent = 0;
    for (uint64_t i = 0; i < rounds; ++i)
        sent += SendFrames();
    return sent;
}

} // namespace sim
