// Every calibration run enters calibration mode the same way: a write that
// fails after the read passed ends the run with one message, and the record,
// a save right after and the module keep the user's values.
#include <memory>
#include <tuple>

#include "CalibrationFixture.h"
#include "RecordHost.h"
#include "SimCounterSupplies.h"
#include "SimPt100Module.h"
#include "SimSensorModule.h"
#include "SimStrainGauge.h"
#include "SimUniversal.h"
#include "calibration/AnalogCalibration.h"
#include "calibration/CounterCalibration.h"
#include "calibration/DmsCalibration.h"
#include "calibration/Pt100Calibration.h"
#include "calibration/SensorCalibration.h"
#include "calibration/UniversalCalibration.h"

namespace {

enum class Kind { Analog, Counter, StrainGauge, Pt100, Universal, Sensor };

struct KindCase {
    const char* name;
    Kind kind;
    const char* designation;
    uint16_t version;
    int channel; // the channel holding the user's values
};

const KindCase kKinds[] = {
    {"Analog", Kind::Analog, "Quvena8", 1012, 2},          {"Counter", Kind::Counter, "Wembrok8", 100, 2},
    {"StrainGauge", Kind::StrainGauge, "DMS8", 1010, 2},   {"Pt100", Kind::Pt100, "PT100_8", 1012, 2},
    {"Universal", Kind::Universal, "Universal7", 1012, 2}, {"Sensor", Kind::Sensor, "SensorQJ", 1012, 0},
};

using EntryCase = std::tuple<KindCase, EntryWriteFault>;

class RunEntryFault : public CalibrationFixture, public ::testing::WithParamInterface<EntryCase> {
protected:
    void SetUp() override
    {
        CalibrationFixture::SetUp();
        // The instruments see only the look at the bench; that is covered elsewhere.
        compareCommandLog = false;
    }
    void TearDown() override
    {
        extras.clear();
        CalibrationFixture::TearDown();
    }

    void Start(const KindCase& k)
    {
        dut = &AddModule(kStation, k.designation, k.version);
        index = AddRecord(kStation, k.designation);
        bus->CheckAllModules(0);
        // What answers the run's queries of this kind, as its own tests have it.
        switch (k.kind) {
        case Kind::Counter:
            Keep(std::make_shared<sim::SimCounterSupplies>(*dut->memory));
            break;
        case Kind::StrainGauge:
            Keep(std::make_shared<sim::SimStrainGauge>(*dut->memory));
            break;
        case Kind::Pt100:
            Keep(std::make_shared<sim::SimPt100Channels>(*dut->module, *calib, 8));
            break;
        case Kind::Universal:
            Keep(std::make_shared<sim::SimUniversal>(*dut->memory));
            break;
        case Kind::Sensor: {
            auto sensor = std::make_shared<sim::SimSensorModule>(*dut->module, *calib);
            sensor->AttachTo(*dut->memory);
            Keep(sensor);
            break;
        }
        case Kind::Analog:
            break;
        }
        ownChannel = k.channel;
        GiveChannelOwnValues(*dut->memory, index);
        prompts.Clear();
    }

    void Run(const KindCase& k)
    {
        RecordHost host(*bus, index);
        CCcpMaster master;
        const std::string report = m_dir + "/Bericht.html";
        const auto ask = [&](const std::string&) { return report; };
        switch (k.kind) {
        case Kind::Analog:
            CAnalogCalibration(*bus, master, host, index, kMeterCom).Run(kNewSerial, false, ask);
            break;
        case Kind::Counter:
            CCounterCalibration(*bus, master, host, index, kMeterCom).Run(kNewSerial, ask);
            break;
        case Kind::StrainGauge:
            CDmsCalibration(*bus, master, host, index, kMeterCom, kSourceCom).Calibrate(kNewSerial, false, ask);
            break;
        case Kind::Pt100:
            CPt100Calibration(*bus, master, host, index, kMeterCom).Run(kNewSerial, ask);
            break;
        case Kind::Universal:
            CUniversalCalibration(*bus, master, host, index, kMeterCom).Run(kNewSerial, ask);
            break;
        case Kind::Sensor:
            CSensorCalibration(*bus, master, host, index, kMeterCom).Run(kNewSerial, false, ask);
            break;
        }
        ASSERT_FALSE(host.log.empty());
        // Nothing was measured or written after the entry; the module measures again.
        EXPECT_EQ(host.log.back().rfind("start ", 0), 0u) << ::testing::PrintToString(host.log);
        EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "write"), 0);
    }

    template <class T> void Keep(std::shared_ptr<T> extra) { extras.push_back(std::move(extra)); }

    static constexpr uint16_t kStation = 37;
    static constexpr uint16_t kNewSerial = 4712;
    Sim* dut = nullptr;
    int index = -1;
    std::vector<std::shared_ptr<void>> extras;
};

TEST_P(RunEntryFault, EndsWithOneMessageAndTheUsersValues)
{
    const auto& [kind, fault] = GetParam();
    Start(kind);
    ArmEntryWriteFault(*dut->memory, fault);
    Run(kind);
    ExpectOneEntryFaultMessage(fault);
    EXPECT_TRUE(calib->SwitchesOn().empty());
    ExpectEntryFaultLeftTheUsersValues(*dut->memory, index, fault);
}

INSTANTIATE_TEST_SUITE_P(Runs, RunEntryFault,
                         ::testing::Combine(::testing::ValuesIn(kKinds), ::testing::ValuesIn(kEntryWriteFaults)),
                         [](const ::testing::TestParamInfo<EntryCase>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

} // namespace
