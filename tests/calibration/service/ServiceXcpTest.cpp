// The service operations on a second-family module over XCP.
#include "bus/vosk/VoskFixture.h"
#include "calibration/ModuleService.h"

namespace {

// Runs serial change, EEPROM erase and identifier write against one simulated module and compares
// three places afterwards: the module's memory, its record in the configuration, and the count of
// modified marks. The set-up gives simulator and record the same serial number, 4711. Faults are
// set on the simulator before the operation starts, and the failing cases then expect the record
// unchanged and no modified mark.
class ServiceXcp : public VoskFixture {
protected:
    void SetUp() override
    {
        // Must come first: the steps below add to what the base fixture sets up.
        VoskFixture::SetUp();
        g_GlobalSettings.modulAdresse = sim::SimXcpModule::kHeader;
        AddSim(4711, "VOSK-AI8", kAnalogProduct, 8);
        // This index addresses the record; the simulated module itself is reached as sims[0] and
        // Responder(0).
        index = AddXcpRecord(4711, "VOSK-AI8", kAnalogProduct);
    }
    uint32_t H() const { return sim::SimXcpModule::kHeader; }

    int index = -1;
};

TEST_F(ServiceXcp, SerialChangeRunsCommand158ThenCommand0AndTakesTheNumber)
{
    EXPECT_EQ(service::ChangeSerialNumber(*bus, index, 777), service::Outcome::Done);
    EXPECT_EQ(sims[0]->ReadU16(H() + 8), 777);
    // The order counts: command 158 first, then command 0.
    EXPECT_EQ(Responder(0).commands, (std::vector<uint16_t>{158, 0}));
    EXPECT_EQ(Record(index).GetSerialNumberText(), "777");
    EXPECT_EQ(Record(index).Header().GetSerialWord(), 777);
    EXPECT_EQ(shell.modifiedMarks, 1);
    EXPECT_TRUE(prompts.Boxes().empty());
}

TEST_F(ServiceXcp, FlagThatNeverClearsEndsTheSerialChangeWithoutTakingTheNumber)
{
    // With -1 the flag stays set however often it is read, so the change cannot be confirmed.
    sims[0]->Faults().flagClearReads = -1;
    EXPECT_NE(service::ChangeSerialNumber(*bus, index, 777), service::Outcome::Done);
    EXPECT_EQ(Record(index).GetSerialNumberText(), "4711");
    EXPECT_EQ(shell.modifiedMarks, 0);
}

TEST_F(ServiceXcp, EepromEraseRunsCommand153ThenCommand0)
{
    EXPECT_EQ(service::EraseEeprom(*bus, index), service::Outcome::Done);
    EXPECT_EQ(Responder(0).commands, (std::vector<uint16_t>{153, 0}));
    EXPECT_EQ(shell.modifiedMarks, 0);
}

TEST_F(ServiceXcp, IdentifiersGoToTheHeaderAndTheRecord)
{
    // 4711 is 0x1267, so the pair is 0x0C001267 and 0x14001267; two different values reveal a
    // swap. The header holds the slave identifier first, at offset 82, although the call takes the
    // master first.
    const uint32_t master = 0x0C000000u + 4711, slave = 0x14000000u + 4711;
    service::TakeXcpIdentifiers(*bus, index, master, slave);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(prompts.Boxes().empty()) << prompts.Boxes().front().text;
    EXPECT_EQ(sims[0]->ReadU32(H() + 82), slave);
    EXPECT_EQ(sims[0]->ReadU32(H() + 86), master);
    EXPECT_EQ(Record(index).GetXcpAddress()->masterToSlaveId, master);
    EXPECT_EQ(Record(index).GetXcpAddress()->slaveToMasterId, slave);
    EXPECT_EQ(shell.modifiedMarks, 1);
}

TEST_F(ServiceXcp, SilentModuleGetsTheCommunicationMessageAndKeepsItsIdentifiers)
{
    sims[0]->Faults().silent = true;
    service::TakeXcpIdentifiers(*bus, index, 0x100, 0x101);
    // Stops the test if no message came, because back() needs at least one.
    ASSERT_FALSE(prompts.Boxes().empty());
    // The literal is split after each \xFC because a hex escape takes in all following hex digits,
    // and both "b" and "f" are such digits.
    EXPECT_EQ(prompts.Boxes().back().text, "Fehler bei der Kommunikation, Ergebnis des Neusetzens bitte \xFC"
                                           "berpr\xFC"
                                           "fen.");
    EXPECT_EQ(Record(index).GetXcpAddress()->masterToSlaveId, 0x0C000000u + 4711);
    EXPECT_EQ(shell.modifiedMarks, 0);
}

} // namespace
