// A plan brings in what the module's dialog lists, by the dialog's own text
// or the plan's usual one, and nothing it does not list; a cell the dialog
// shows read-only takes only the value it shows. The digital inputs share
// one word: input 1 moves it, inputs 2-16 follow.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "PlanTestSupport.h"
#include "model/Module.h"
#include "planimport/PlanApply.h"
#include "planimport/PlanRows.h"

namespace {

class PlanRulesTest : public PlanFixture {
protected:
    CModule* Add(const std::string& designation, int32_t protocol, uint16_t firmware)
    {
        uint8_t ident[48] = {};
        // A second-family module is one of a product: the analog one of four channels.
        const int32_t product = protocol == kProtocolXcp ? 730418 : 0;
        auto m = std::make_unique<CModule>(ident, sizeof ident, 4711 + g_pConfiguration->GetModuleCount(), product,
                                           protocol, kTransportCan, nullptr, nullptr);
        m->SetDesignation(designation);
        m->Header().SetVersion(firmware);
        CModule* raw = m.get();
        g_pConfiguration->AddModule(std::move(m), false);
        return raw;
    }
    static PlanRow Row(const CModule& m, int number, int col, const std::string& text)
    {
        PlanRow row;
        row.cells[kPlanModule] = PlanModuleText(m);
        row.cells[kPlanNumber] = std::to_string(number);
        row.cells[col] = text;
        return row;
    }
    std::string Box() const { return BoxTexts().empty() ? std::string() : BoxTexts()[0]; }
    static PlanApplyOptions Decimal()
    {
        PlanApplyOptions options;
        options.identifierHex = false;
        return options;
    }
};

struct TextCase {
    const char* designation;
    int32_t protocol;
    uint16_t firmware;
    int number; // channel, from 1
    int col;
    const char* text;
    // What the channel holds before the row.
    std::function<void(CModuleChannel&)> before;
    // Taken: what it holds after. Null: the row is refused.
    std::function<bool(const CModuleChannel&)> after;
};

const auto kNothing = [](CModuleChannel&) {};

const std::vector<TextCase>& TextCases()
{
    static const std::vector<TextCase> cases = {
        // The analog dialog's range list names current and ICP inputs by its own texts.
        {"Quvena8", kProtocolCcp, 1300, 2, kPlanRange, "20mA", kNothing,
         [](const CModuleChannel& c) { return c.GetRangeCode() == 17 && c.GetInputMode() == 2; }},
        {"Quvena8", kProtocolCcp, 1300, 2, kPlanRange, "ICP", kNothing,
         [](const CModuleChannel& c) { return c.GetRangeCode() == 18 && c.GetInputMode() == 1; }},
        {"Quvena8", kProtocolCcp, 1300, 2, kPlanRange, "+-20mA", kNothing,
         [](const CModuleChannel& c) { return c.GetRangeCode() == 17 && c.GetInputMode() == 2; }},
        {"Quvena8", kProtocolCcp, 1300, 2, kPlanRange, "+-25mV", kNothing, nullptr},
        // The second family's eight channels sample up to 2 kHz: by the grid's text and the plan's.
        {"Quvena8", kProtocolXcp, 1300, 1, kPlanSampleRate, "2kHz", kNothing,
         [](const CModuleChannel& c) { return c.GetSampleRateCode() == 11; }},
        {"Quvena8", kProtocolXcp, 1300, 1, kPlanSampleRate, "2000Hz", kNothing,
         [](const CModuleChannel& c) { return c.GetSampleRateCode() == 11; }},
        {"Quvena8", kProtocolXcp, 1300, 1, kPlanSampleRate, "5kHz", kNothing, nullptr},
        {"Quvena8", kProtocolCcp, 1300, 1, kPlanSampleRate, "2kHz", kNothing, nullptr},
        // The universal rows: the temperature and bridge rows show their supply read-only.
        {"Universal7", kProtocolCcp, 100, 3, kPlanSensorSupply, "AUS", [](CModuleChannel& c) { c.SetSensorSupply(7); },
         [](const CModuleChannel& c) { return c.GetSensorSupply() == 0; }},
        {"Universal7", kProtocolCcp, 100, 4, kPlanSensorSupply, "AUS", [](CModuleChannel& c) { c.SetSensorSupply(7); },
         [](const CModuleChannel& c) { return c.GetSensorSupply() == 0; }},
        {"Universal7", kProtocolCcp, 100, 5, kPlanSensorSupply, "5V", [](CModuleChannel& c) { c.SetSensorSupply(50); },
         [](const CModuleChannel& c) { return c.GetSensorSupply() == 50; }},
        {"Universal7", kProtocolCcp, 100, 3, kPlanSensorSupply, "8V", [](CModuleChannel& c) { c.SetSensorSupply(0); },
         nullptr},
        {"Universal7", kProtocolCcp, 100, 6, kPlanSampleRate, "Periode", kNothing,
         [](const CModuleChannel& c) { return c.GetSampleRateCode() == 0x41; }},
        {"Universal7", kProtocolCcp, 100, 1, kPlanSampleRate, "Periode", kNothing, nullptr},
        // The bridge row lists its mV/V ranges; the plan's spelling of one is taken.
        {"Universal7", kProtocolCcp, 100, 5, kPlanRange, "+-25mV/V", kNothing,
         [](const CModuleChannel& c) { return c.GetRangeCode() == 0x24; }},
        {"Universal7", kProtocolCcp, 100, 5, kPlanRange, "+-200mv/V", kNothing,
         [](const CModuleChannel& c) { return c.GetRangeCode() == 0x27; }},
        {"Universal7", kProtocolCcp, 100, 5, kPlanRange, "+-25mV", kNothing, nullptr},
        {"Universal7", kProtocolCcp, 100, 5, kPlanRange, "+-500mV", kNothing, nullptr},
        {"Universal7", kProtocolCcp, 100, 5, kPlanRange, "+-400mV/V", kNothing, nullptr},
        // The current row shows its range read-only.
        {"Universal7", kProtocolCcp, 100, 2, kPlanRange, "+-20mA", [](CModuleChannel& c) { c.SetRangeCode(0x0A); },
         [](const CModuleChannel& c) { return c.GetRangeCode() == 0x0A; }},
        {"Universal7", kProtocolCcp, 100, 2, kPlanRange, "+-40mA", [](CModuleChannel& c) { c.SetRangeCode(0x0A); },
         nullptr},
        // The strain-gauge module supplies 1.25 and 2.5 V.
        {"DMS8", kProtocolCcp, 100, 1, kPlanSensorSupply, "1,25V", kNothing,
         [](const CModuleChannel& c) { return c.GetSensorSupply() == 12; }},
        {"DMS8", kProtocolCcp, 100, 1, kPlanSensorSupply, "2,5V", kNothing,
         [](const CModuleChannel& c) { return c.GetSensorSupply() == 25; }},
        {"DMS8", kProtocolCcp, 100, 1, kPlanSensorSupply, "8V", kNothing, nullptr},
        {"Wembrok8", kProtocolCcp, 100, 1, kPlanSensorSupply, "2,5V", kNothing, nullptr},
    };
    return cases;
}

std::string FieldText(int col)
{
    switch (col) {
    case kPlanRange:
        return "Me\xDF"
               "bereich";
    case kPlanSampleRate:
        return "Abtastrate";
    case kPlanSensorSupply:
        return "Sensorspeisung";
    }
    return "?";
}

TEST_F(PlanRulesTest, TextsTheRowListsAreTakenOthersRefused)
{
    for (const TextCase& c : TextCases()) {
        CModule* m = Add(c.designation, c.protocol, c.firmware);
        CModuleChannel& ch = m->ChannelTable().Channel(c.number - 1);
        c.before(ch);
        const CModuleChannel kept = ch;
        const std::string what = std::string(c.designation) + " protocol " + std::to_string(c.protocol) + " channel " +
                                 std::to_string(c.number) + " \"" + c.text + "\"";
        prompts.Clear();
        const int verdict = ApplyPlanRows({Row(*m, c.number, c.col, c.text)}, {});
        if (c.after) {
            EXPECT_EQ(verdict, 0) << what << ": " << Box();
            EXPECT_TRUE(c.after(ch)) << what;
        } else {
            EXPECT_EQ(verdict, -1) << what;
            // Row, field and the plan's own text.
            EXPECT_EQ(Box().rfind("Zeile 1: " + FieldText(c.col) + " \"" + c.text + "\"", 0), 0u)
                << what << ": " << Box();
            EXPECT_EQ(ch.GetRangeCode(), kept.GetRangeCode()) << what;
            EXPECT_EQ(ch.GetInputMode(), kept.GetInputMode()) << what;
            EXPECT_EQ(ch.GetSampleRateCode(), kept.GetSampleRateCode()) << what;
            EXPECT_EQ(ch.GetSensorSupply(), kept.GetSensorSupply()) << what;
        }
        g_pConfiguration->RemoveModule(g_pConfiguration->GetModuleCount() - 1);
    }
}

class PlanDigitalWordTest : public PlanRulesTest {
protected:
    void SetUp() override
    {
        PlanRulesTest::SetUp();
        digital = Add("Nastiku16", kProtocolCcp, 100);
        // The word as the dialog keeps it: every input on input 1's identifier, at its offset + n.
        for (int c = 0; c < 16; ++c) {
            digital->ChannelTable().Channel(c).SetCanId(300);
            digital->ChannelTable().Channel(c).SetBitOffset(static_cast<uint16_t>(c));
        }
        prompts.Clear();
    }
    CModuleChannel& Input(int n) const { return digital->ChannelTable().Channel(n - 1); }
    PlanRow Input(int n, const std::string& identifier, const std::string& bits) const
    {
        PlanRow row = Row(*digital, n, kPlanIdentifier, identifier);
        row.cells[kPlanBitOffset] = bits;
        return row;
    }
    void ExpectWord(int32_t identifier, int offset) const
    {
        for (int n = 1; n <= 16; ++n) {
            EXPECT_EQ(Input(n).GetCanId(), identifier) << "input " << n;
            EXPECT_EQ(Input(n).GetBitOffset(), offset + n - 1) << "input " << n;
        }
    }
    CModule* digital = nullptr;
};

TEST_F(PlanDigitalWordTest, InputOneMovesTheWord)
{
    ASSERT_EQ(ApplyPlanRows({Input(1, "500", "16")}, Decimal()), 0) << Box();
    ExpectWord(500, 16);
    // The inputs after it, named with the values they then show, in any order.
    ASSERT_EQ(ApplyPlanRows({Input(3, "600", "34"), Input(1, "600", "32"), Input(2, "600", "")}, Decimal()), 0)
        << Box();
    ExpectWord(600, 32);
}

TEST_F(PlanDigitalWordTest, TheShownValueIsTakenOthersAreRefused)
{
    // What the dialog shows for input 9 is no change.
    EXPECT_EQ(ApplyPlanRows({Input(9, "300", "8")}, Decimal()), 0) << Box();
    ExpectWord(300, 0);
    struct Refused {
        std::vector<PlanRow> rows;
        std::string message;
    };
    const std::string module = PlanModuleText(*digital);
    const std::vector<Refused> cases = {
        {{Input(5, "", "48")},
         "Zeile 1: Bitoffset \"48\" kann im Modul " + module + " nicht eingestellt werden: der Kanal zeigt 4.\n"},
        {{Input(2, "514", "")},
         "Zeile 1: Identifier \"514\" kann im Modul " + module + " nicht eingestellt werden: der Kanal zeigt 300.\n"},
        // Identifiers numbered per row, the usual layout of plans: input 2 shows input 1's.
        {{Input(1, "500", ""), Input(2, "501", "")},
         "Zeile 2: Identifier \"501\" kann im Modul " + module + " nicht eingestellt werden: der Kanal zeigt 500.\n"},
        {{Input(1, "", "16"), Input(2, "", "1")},
         "Zeile 2: Bitoffset \"1\" kann im Modul " + module + " nicht eingestellt werden: der Kanal zeigt 17.\n"},
        // Input 1 chooses from the dialog's list.
        {{Input(1, "", "8")}, "Zeile 1: Bitoffset \"8\" gibt es im Modul " + module + " nicht.\n"},
    };
    for (const Refused& c : cases) {
        prompts.Clear();
        EXPECT_EQ(ApplyPlanRows(c.rows, Decimal()), -1);
        EXPECT_EQ(Box(), c.message);
        ExpectWord(300, 0);
    }
}

} // namespace
