// A plan applied through the shipped filter (basic.mpc, its defaults among
// it) onto a module of a kind that names another in its row
// (tests/common/ExtraKinds.h) is taken or refused as for that kind: the same
// verdict, the same message, and the channel holds the same afterwards
// (ranges, sensor supplies, a sensor's unit, the fixed fields of temperature
// rows), names swapped.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "PlanTestSupport.h"
#include "common/ExtraKinds.h"
#include "common/KindPairs.h"
#include "common/KindRowCheck.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "planimport/PlanApply.h"
#include "planimport/PlanRows.h"

namespace {

// The plan's cells 4 to 10 (Bit;Bereich;Rate;Speisung;Einheit;Offset;Skala).
constexpr const char* kFields[] = {
    ";;;;;;",
    ";R5;;;;;",
    ";R1;;;;;",
    ";R10;10;12;;;",
    ";;;5;;;",
    ";;;20;;;",
    ";;;;bar;;",
    ";;;;;0;1",
    ";;;;;3;2",
    ";+-20mA;;;;;",
    "16;;1000;;;;",
    ";;;15;degC;;",
    ";-50+1200\xB0"
    "C;;;;;",
    ";+-3mV/V;;10;;;",
    ";-50+450\xB0"
    "C;;;;;",
    ";;;;V;-1;0,5",
};

class NamedKindPlan : public PlanFixture {
protected:
    std::string Channel(const CModule& m, int channel)
    {
        const CModuleChannel& ch = m.ChannelTable().Channel(channel);
        std::ostringstream out;
        out.precision(17);
        out << ch.GetName() << " range " << int(ch.GetRangeCode()) << " mode " << int(ch.GetInputMode()) << " rate "
            << int(ch.GetSampleRateCode()) << " supply " << int(ch.GetSensorSupply()) << " unit " << ch.GetUnit()
            << " offset " << ch.GetOffset() << " scale " << ch.GetScale() << " bits " << ch.GetBitOffset();
        return out.str();
    }

    // Every plan row of kFields onto channels 1 and 3 of a module of the
    // designation, read in one run, then applied one at a time onto the same
    // channel values: verdict, messages and the channel after it.
    std::string Applied(const std::string& d)
    {
        std::string plan = "Name;Kommentar;ID;Bit;Bereich;Rate;Speisung;Einheit;Offset;Skala;Kanal;Typ;Aktiv;Serie;"
                           "Produkt\r\n";
        for (const char* fields : kFields)
            for (int number : {1, 3})
                plan += "Messung;;;" + std::string(fields) + ";" + std::to_string(number) + ";" + d + ";ein;4711;0\r\n";
        CPlanImport importer;
        EXPECT_TRUE(importer.Run(Write("named.txt", plan), PlanData("basic.mpc")));
        const std::vector<PlanRow> rows = importer.GetRows();
        EXPECT_EQ(rows.size(), 2 * std::size(kFields));
        std::ostringstream out;
        for (size_t r = 0; r < rows.size(); ++r) {
            CModule* m = AddModule(d, 1300);
            const int index = g_pConfiguration->GetModuleCount() - 1;
            for (int n = 0; n < 4; ++n) {
                CModuleChannel& ch = m->ChannelTable().Channel(n);
                ch.SetName("Vorher");
                ch.SetUnit("0e10_0p100_V");
                ch.SetOffset(-50);
                ch.SetScale(0.5);
                ch.SetSensorSupply(120);
                ch.SetSampleRateCode(1);
            }
            PlanRow row = rows[r];
            row.cells[kPlanModule] = PlanModuleText(*m);
            prompts.Clear();
            const int number = r % 2 == 0 ? 1 : 3;
            out << kFields[r / 2] << " channel " << number << ": " << ApplyPlanRows({row}, {});
            for (const std::string& box : BoxTexts())
                out << " box " << box;
            out << "\n  " << Channel(*m, number - 1) << "\n";
            g_pConfiguration->RemoveModule(index);
        }
        return out.str();
    }
};

TEST_F(NamedKindPlan, IsTakenAsByTheKindItNames)
{
    int compared = 0;
    for (const testutil::DesignationPair& d : testutil::ResemblingDesignations({"", "8"})) {
        const std::string expected = Applied(d.ours);
        const std::string answered = d.AsOurs(Applied(d.mine));
        EXPECT_TRUE(answered == expected) << d.mine << " against " << d.ours << ":\n"
                                          << testutil::Differences(answered, expected);
        ++compared;
    }
    EXPECT_GE(compared, 2 * static_cast<int>(std::size(extrakinds::kAll)));
}

} // namespace
