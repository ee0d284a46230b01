#include "SimModuleLive.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "model/GridCodeTables.h"
#include "model/Module.h"

namespace sim {

SimModuleLive::SimModuleLive(std::unique_ptr<CModule> record, Source source)
    : m_record(std::move(record)), m_source(std::move(source))
{
    m_kind = m_record ? LiveDecodeKindFor(m_record->GetDesignation()) : kLiveNone;
}

SimModuleLive::~SimModuleLive() = default;

int32_t SimModuleLive::Serial() const
{
    return m_record ? m_record->GetSerialNumber() : -1;
}

uint32_t SimModuleLive::FramePeriodMs(uint8_t rateCode)
{
    // "Periode" and unset codes: ten frames a second.
    const int hz = RateHzFromCode(rateCode);
    return std::max<uint32_t>(1000u / kMaxFramesPerSecond, 1000u / static_cast<uint32_t>(hz > 0 ? hz : 10));
}

double SimModuleLive::ChannelValue(uint16_t kind, const LiveModulePlan& plan, int channel, uint64_t nowMs)
{
    double lo = 0.0, hi = 0.0;
    if (!ChannelElectricalRange(kind, plan, channel, lo, hi))
        return 0.0;
    if (kind == kLiveInt64)
        return static_cast<double>(nowMs); // a clock: milliseconds
    // Each channel its own slow sine: period, phase and band differ by channel.
    const double k = channel;
    const double wave = std::sin(2.0 * std::numbers::pi * static_cast<double>(nowMs) / (6000.0 + 1700.0 * k) + 0.9 * k);
    if (kind == kLiveDigital)
        return wave > 0.0 ? 1.0 : 0.0;
    double bandLo = 0.0, bandHi = 0.0;
    if ((kind == kLiveThermo && hi >= 100.0) || kind == kLiveTemperature) {
        // Temperatures of a test bench: room temperature and a little above.
        bandLo = 20.0 + 4.0 * (channel % 16);
        bandHi = bandLo + 10.0;
    } else if (kind == kLiveFloat) {
        // The flow-rate module sends its volume flow in cubic metres per
        // second (its scaling of 60000 shows l/min): a small turbine's 12-48 l/min.
        bandLo = 0.0002 * (1.0 + k);
        bandHi = 0.0008 * (1.0 + k);
    } else if (hi - lo > 1e6) {
        // Wide raw counts and floats: modest numbers, not billions.
        bandLo = 10.0 * (k + 1.0);
        bandHi = 50.0 * (k + 1.0);
    } else {
        const double half = (hi - lo) * (0.15 + 0.05 * (channel % 5));
        bandLo = (lo + hi) / 2.0 - half;
        bandHi = (lo + hi) / 2.0 + half;
    }
    bandLo = std::clamp(bandLo, lo, hi);
    bandHi = std::clamp(bandHi, lo, hi);
    return bandLo + (bandHi - bandLo) * (0.5 + 0.5 * wave);
}

void SimModuleLive::Refresh()
{
    if (!m_record || !m_source.read || !m_source.read(m_record->Header().Data(), m_record->ChannelTable().RecordData()))
        return;
    // Channel types stay as configured; only where the flag bit carries the
    // second type (second-family analog modules) does the memory decide it.
    if (m_record->GetSecondChannelType() != 0)
        m_record->SetupChannelGroups();
    m_plan.Capture(*m_record, -1, {}, false);
    m_groups.clear();
    const bool xcp = m_record->UsesXcp();
    const std::string& designation = m_record->GetDesignation();
    const CModuleChannelTable& table = m_record->ChannelTable();
    for (int n = 0; n < m_plan.channelCount; ++n) {
        double lo = 0.0, hi = 0.0;
        if (!ChannelElectricalRange(m_kind, m_plan, n, lo, hi))
            continue; // inactive, or a kind the program does not decode
        const uint32_t id = m_plan.channels[static_cast<size_t>(n)].id;
        const uint32_t period = FramePeriodMs(m_record->ChannelTable().Channel(n).GetSampleRateCode());
        auto g = std::find_if(m_groups.begin(), m_groups.end(), [id](const Group& x) { return x.id == id; });
        if (g == m_groups.end()) {
            m_groups.push_back(Group{id, period, 8, {}});
            g = m_groups.end() - 1;
        }
        g->periodMs = std::min(g->periodMs, period);
        g->channels.push_back(n);
        // A second-family module sends the bytes that hold its signals, no
        // more; a first-family module always eight.
        if (xcp) {
            const auto bits = static_cast<uint32_t>(m_record->ChannelTable().Channel(n).GetBitOffset()) +
                              static_cast<uint32_t>(std::max(0, table.GetDbcBitLength(designation, n)));
            const auto bytes = static_cast<uint8_t>(std::min<uint32_t>(8u, (bits + 7u) / 8u));
            g->dlc = g->channels.size() == 1 ? bytes : std::max(g->dlc, bytes);
        }
    }
}

int SimModuleLive::Pump(uint64_t nowMs)
{
    std::vector<candrv::VirtualFrame> frames;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Refresh();
        for (const Group& g : m_groups) {
            auto due = std::find_if(m_due.begin(), m_due.end(), [&g](const auto& d) { return d.first == g.id; });
            if (due == m_due.end()) {
                m_due.emplace_back(g.id, nowMs);
                due = m_due.end() - 1;
            }
            if (nowMs < due->second)
                continue;
            // Keeps the rate while the pump keeps up; a late pump sends once, not the backlog.
            due->second += g.periodMs;
            if (due->second <= nowMs)
                due->second = nowMs + g.periodMs;
            candrv::VirtualFrame f;
            f.id = g.id & 0x1FFFFFFFu;
            f.extended = (g.id & kLiveExtendedId) != 0;
            f.dlc = g.dlc;
            double values[32] = {};
            for (int n : g.channels) {
                if (!m_valueSource || !m_valueSource(m_plan, n, &values[n]))
                    values[n] = ChannelValue(m_kind, m_plan, n, nowMs);
                EncodeChannelValue(m_kind, m_plan, n, values[n], f.data);
            }
            for (int n : g.channels) {
                Sent& s = m_sent[static_cast<size_t>(n)];
                s.valid = true;
                s.electrical = values[n];
                s.id = g.id;
                std::memcpy(s.data, f.data, sizeof s.data);
                s.dlc = f.dlc;
                s.atMs = nowMs;
            }
            frames.push_back(f);
        }
    }
    candrv::VirtualCanBus& bus = candrv::VirtualCanBus::Channel(m_source.busChannel);
    int sent = 0;
    for (const candrv::VirtualFrame& f : frames)
        sent += bus.Send(m_source.node, f) ? 1 : 0;
    return sent;
}

void SimModuleLive::SetValueSource(ValueSource source)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_valueSource = std::move(source);
}

SimModuleLive::Sent SimModuleLive::LastSent(int channel) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (channel < 0 || channel >= static_cast<int>(m_sent.size()))
        return {};
    return m_sent[static_cast<size_t>(channel)];
}

} // namespace sim
