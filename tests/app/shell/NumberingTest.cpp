// Automatic CAN identifiers over the module list's rows.
#include "ShellAppFixture.h"
#include "model/CanIdNumbering.h"
#include "platform/StringTable.h"

namespace {

using shelltest::ModelFixture;

// Numbers the channels of a module list with AssignCanIds and checks the identifiers and bit
// offsets it leaves behind. Three globals steer it: which modules take part, where the identifiers
// start, and the start value. SetUp sets them before each test because they outlive a test.
// Modules are walked in row order, each starting a new message, and the return value is the number
// of modules numbered or a negative code. The command tests reach the same numbering through the
// menu and its dialog.
class Numbering : public ModelFixture {
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        // Selection 3 takes all modules, 1 the selected rows and 2 those found on the bus. Mode 1
        // counts up from the start value, mode 2 derives the first identifier from the serial
        // number.
        g_nIdSelectionMode = 3;
        g_nIdMode = 1;
        g_nIdStartValue = 100;
    }
    // Identifier and offset of the first `count` channels as "id/offset".
    std::vector<std::string> Layout(int module, int count)
    {
        std::vector<std::string> out;
        for (int n = 0; n < count; ++n)
            out.push_back(std::to_string(Ch(module, n).GetCanId()) + "/" +
                          std::to_string(Ch(module, n).GetBitOffset()));
        return out;
    }
};

TEST_F(Numbering, PacksEachModuleIntoMessagesInRowOrder)
{
    Add("Wembrok4", 11, 7);  // 0: 64 bits per channel
    Add("Quvena8", 12, 7);   // 1: 16 bits
    Add("VanDrel", 13, 7);   // 2: no measuring channels
    Add("Nastiku32", 14, 7); // 3: 1 bit
    Add("Gateway27", 15, 7); // 4: no measuring channels
    Add("Dobrix32", 16, 7);  // 5: 32 channels of 16 bits
    shell.rowOrder = {1, 2, 0, 4, 3, 5};
    // Marks the modules as in sync first, so the check below sees that numbering cleared the flag.
    for (int m : {0, 1, 3, 5})
        config->GetModule(m)->SetInSync(1);

    EXPECT_EQ(AssignCanIds(), 4);
    // Module 1 is in row 0 and comes first. Four 16-bit channels fill the 64 bits of message 100,
    // and the next four go to 101.
    EXPECT_EQ(Layout(1, 8),
              (std::vector<std::string>{"100/0", "100/16", "100/32", "100/48", "101/0", "101/16", "101/32", "101/48"}));
    EXPECT_EQ(Layout(0, 4), (std::vector<std::string>{"102/0", "103/0", "104/0", "105/0"}));
    EXPECT_EQ(Ch(3, 0).GetCanId(), 106);
    EXPECT_EQ(Ch(3, 31).GetCanId(), 106);
    // 32 one-bit channels use only half of message 106, yet the next module starts at 107:
    // messages are not shared between modules.
    EXPECT_EQ(Ch(3, 31).GetBitOffset(), 31);
    // A 32-channel module gets all 32 channels: eight messages.
    EXPECT_EQ(Ch(5, 0).GetCanId(), 107);
    EXPECT_EQ(Ch(5, 31).GetCanId(), 114);
    EXPECT_EQ(Ch(5, 31).GetBitOffset(), 48);
    for (int m : {2, 4})
        EXPECT_EQ(Layout(m, 2), (std::vector<std::string>{"7/0", "8/0"})) << "untouched " << m;
    for (int m : {0, 1, 3, 5})
        EXPECT_EQ(config->GetModule(m)->IsInSync(), 0) << m;
    EXPECT_GE(shell.repaints, 1);
}

TEST_F(Numbering, ChannelTypesSetTheWidthAndEachModuleStartsWithItsOwn)
{
    Add("Nastiku8", 1, 7);
    Add("Quvena4", 2, 7);
    config->GetModule(1)->ChannelTable().SetChannelType(0, 5); // no width of its own
    config->GetModule(1)->ChannelTable().SetChannelType(1, 3);
    config->GetModule(1)->ChannelTable().SetChannelType(2, 3);
    // Module 0 takes message 100. In module 1, channel 0 covers bits 0..15 and channel 1 bits
    // 16..47; channel 2 would end at 80, so it opens message 102, and channel 3 follows at bit 32.
    EXPECT_EQ(AssignCanIds(), 2);
    // 16 bits for channel 0 (never the digital module's one bit), then 32 + 32 do not fit after it.
    EXPECT_EQ(Layout(1, 4), (std::vector<std::string>{"101/0", "101/16", "102/0", "102/32"}));
}

TEST_F(Numbering, MixedModuleGetsFourAnalogSlotsThenFourCounterSlots)
{
    Add("MixQuv4Wmb4", 52, 7);
    // Types 2 and 3 give 16 and 32 bits: the four analog channels fill one message, the four
    // counters need two.
    for (int n = 0; n < 8; ++n)
        config->GetModule(0)->ChannelTable().SetChannelType(n, n < 4 ? 2 : 3);
    EXPECT_EQ(AssignCanIds(), 1);
    EXPECT_EQ(Layout(0, 8),
              (std::vector<std::string>{"100/0", "100/16", "100/32", "100/48", "101/0", "101/32", "102/0", "102/32"}));
    EXPECT_EQ(Ch(0, 8).GetCanId(), 7 + 8) << "beyond the module's eight channels nothing changes";
}

TEST_F(Numbering, ReservedCcpIdentifiersAreSkipped)
{
    Add("Quvena8", 1, 7);
    // Channels 0 to 3 fill message 0x666. The next identifier, 0x667, is reserved, so channel 4
    // continues at 0x668.
    g_nIdStartValue = 0x667 - 1; // CRO_ID follows
    EXPECT_EQ(AssignCanIds(), 1);
    EXPECT_EQ(Ch(0, 3).GetCanId(), 0x666);
    EXPECT_EQ(Ch(0, 4).GetCanId(), 0x668);
    g_nIdStartValue = 0x7E1; // DTO_ID itself
    EXPECT_EQ(AssignCanIds(), 1);
    EXPECT_EQ(Ch(0, 0).GetCanId(), 0x7E2);
}

// One run of an eight-channel module, which needs two messages of four channels. The serial
// matters only in mode 2; lastWritten shows how far numbering came before it stopped.
struct LimitCase {
    const char* name;
    int mode;
    int start;
    int32_t serial;
    int result;
    int lastWritten; // last channel of the module with a new identifier, -1 none
};

class NumberingLimit : public Numbering, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(NumberingLimit, StopsAtTheLimitAndSaysInWhichModule)
{
    const LimitCase& c = GetParam();
    Add("Quvena8", c.serial, 7);
    g_nIdMode = c.mode;
    g_nIdStartValue = c.start;
    EXPECT_EQ(AssignCanIds(), c.result);
    // Channel n starts with identifier 7 + n, and no case hands out numbers that low, so a
    // different value means the channel was numbered.
    for (int n = 0; n < 8; ++n)
        EXPECT_EQ(Ch(0, n).GetCanId() != 7 + n, n <= c.lastWritten) << n;
}

// 2030 is the highest identifier handed out: starting at 2029 both messages fit, starting at 2030
// only the first four channels are written. In mode 2 the start is ten times the serial, so 150
// gives 1500 and fits, while 300 gives 3000 and is refused before the first channel, as is serial
// 0.
INSTANTIATE_TEST_SUITE_P(Cases, NumberingLimit,
                         ::testing::Values(LimitCase{"lastFits", 1, 2029, 5, 1, 7},
                                           LimitCase{"halfway", 1, 2030, 5, -1, 3},
                                           LimitCase{"serialTimesTen", 2, 100, 300, -1, -1},
                                           LimitCase{"serialZero", 2, 100, 0, -1, -1},
                                           LimitCase{"serialFits", 2, 100, 150, 1, 7}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Numbering, SelectedRowsOnlyAndSkippedModulesUseNoIdentifiers)
{
    Add("Quvena4", 1, 7);
    Add("Quvena4", 2, 7);
    Add("Quvena4", 3, 7);
    g_nIdSelectionMode = 1;
    EXPECT_EQ(AssignCanIds(), 0) << "no row selected";
    EXPECT_EQ(Ch(0, 0).GetCanId(), 7);
    shell.rowOrder = {2, 1, 0};
    // Rows 0 and 2 are modules 2 and 0. They get 100 and 101, so the unselected row between them
    // leaves no gap.
    shell.selectedRows = {0, 2};
    EXPECT_EQ(AssignCanIds(), 2);
    EXPECT_EQ(Ch(2, 0).GetCanId(), 100);
    EXPECT_EQ(Ch(1, 0).GetCanId(), 7);
    EXPECT_EQ(Ch(0, 0).GetCanId(), 101);
    g_nIdSelectionMode = 2;
    config->GetModule(1)->SetFoundOnBus(1);
    EXPECT_EQ(AssignCanIds(), 1);
    // Counting begins at the start value again, although module 2 still holds 100 from the run
    // before: identifiers of modules left out are not avoided.
    EXPECT_EQ(Ch(1, 0).GetCanId(), 100);
}

TEST_F(Numbering, WithoutModulesSaysSoOnce)
{
    EXPECT_EQ(AssignCanIds(), kAssignNoModules);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(prompts.Boxes()[0].text, platform::LoadStringResource(61429));
}

// Through the menu command: the dialog, the message at the limit, the modified flag.
class NumberingCommand : public shelltest::ShellAppTest {};

TEST_F(NumberingCommand, LimitInTheFirstModuleIsReportedOnceAndTheDocumentModified)
{
    StartWith("commands.vdr", false);
    view.order = {3, 0, 1, 2}; // the counter first
    view.rows = 4;
    // Kept for comparison, because the limit must leave this channel as it was loaded.
    const int32_t third = M(3).ChannelTable().Channel(2).GetCanId();
    // The script has to be set before Run, since it operates the dialog while the command is still
    // running.
    Script([](QDialog& d) {
        shelltest::Click(d, 1039); // all modules
        SetText(d, 1044, "2029");
        shelltest::Click(d, 1);
    });
    Run(ID_TOOLS_ID_NUMBERING);
    EXPECT_EQ(g_nIdSelectionMode, 3);
    EXPECT_EQ(g_nIdStartValue, 2029);
    // Counter (row 0): 2029, 2030, then the limit in its third channel.
    EXPECT_EQ(M(3).ChannelTable().Channel(1).GetCanId(), 2030);
    EXPECT_EQ(M(3).ChannelTable().Channel(2).GetCanId(), third);
    EXPECT_EQ(M(0).ChannelTable().Channel(0).GetCanId(), 300) << "later rows untouched";
    // The run stopped at the limit, but two channels had already changed, so the document counts
    // as modified.
    EXPECT_TRUE(Modified());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{platform::LoadStringResource(61426)});

    // A cancelled dialog numbers nothing, but its radio choice stays.
    prompts.Clear();
    Script([](QDialog& d) {
        // Selects numbering by serial number; the click on 2 then cancels.
        shelltest::Click(d, 1043);
        shelltest::Click(d, 2);
    });
    Run(ID_TOOLS_ID_NUMBERING);
    EXPECT_EQ(g_nIdMode, 2);
    EXPECT_TRUE(prompts.Boxes().empty());
}

TEST_F(NumberingCommand, HexStartValueIsShownAndReadInHex)
{
    StartWith("commands.vdr", false);
    g_bIdentifierHex = 1;
    g_nIdSelectionMode = 3;
    Script([](QDialog& d) {
        // Hex 64 is decimal 100. The entry 1A0 below is read the same way and gives 416; as a
        // decimal number it would not be valid.
        EXPECT_EQ(shelltest::Item<QLineEdit>(d, 1044)->text(), QStringLiteral("64"));
        EXPECT_EQ(shelltest::Item<QAbstractButton>(d, 1042)->text(), QStringLiteral("Ab Start-ID(Hex)"));
        SetText(d, 1044, "1A0");
        shelltest::Click(d, 1);
    });
    Run(ID_TOOLS_ID_NUMBERING);
    EXPECT_EQ(M(0).ChannelTable().Channel(0).GetCanId(), 0x1A0);
    EXPECT_TRUE(prompts.Boxes().empty());
}

} // namespace
