/*
 * Drives reading a module's configuration into its record and writing it back, over the virtual
 * CAN bus against simulated modules. A test typically places a module with AddSim and a record
 * with AddRecord, bends flags or faults in the simulation, runs one job, then compares return
 * code, message boxes, module memory and record. Calls through bus-> also produce the boxes shown
 * to the user, while calls through bus->Ccp() are judged by the bare result code. The order
 * matters: snapshots of record, frame count or clock are taken before the job, and faults are set
 * before it too.
 */
#include <cstring>

#include "ModuleBusFixture.h"
#include "bus/CcpModuleJobs.h"
#include "platform/StringTable.h"

using platform::LoadStringResource;

namespace {

class ReadTest : public ModuleBusFixture {};

TEST_F(ReadTest, FillsHeaderAndChannelTable)
{
    Sim& s = AddSim(42, "Quvena4HT");
    // Byte 5 of the fourth record lies at 3 * 76 + 5 = 233 of the 304 table bytes, so a read that
    // stops after the third record fails the comparison below.
    s.Mem().Write8(s.K() + 76 * 3 + 5, 0x5A); // last of the 4 records
    const int index = AddRecord(42, "Quvena4HT");

    ASSERT_EQ(bus->ReadModuleConfiguration(index, 0), 1);
    const CModule& m = Record(index);
    std::vector<uint8_t> header = s.Mem().Bytes(s.H(), 42);
    // The record is expected to hold 1 in these two bytes whatever the module's memory has there,
    // so the expected copy is patched before all 42 bytes are compared.
    header[5] = header[6] = 1; // byte order and send mode
    EXPECT_EQ(0, std::memcmp(m.Header().Data(), header.data(), 42));
    EXPECT_EQ(0, std::memcmp(m.ChannelTable().RecordData(), s.Mem().Bytes(s.K(), 4 * 76).data(), 4 * 76));
    EXPECT_EQ(m.IsFoundOnBus(), 1);
    EXPECT_EQ(m.IsInSync(), 1);
    EXPECT_TRUE(prompts.Boxes().empty());
    EXPECT_GT(shell.repaints, 0);
    // Read flag raised once, then the session ended.
    EXPECT_EQ(Count(s, CCP_CONNECT), 2); // flag check and the job
    // Byte 2 of the module's header is the read flag. It has to be back at 0, which is the
    // module's confirmation that the job waits for.
    EXPECT_EQ(s.Mem().Read8(s.H() + 2), 0);
}

TEST_F(ReadTest, ChangedTypeIsTakenOverAndReported)
{
    AddSim(42, "Quvena8HT");
    const int index = AddRecord(42, "Quvena4HT");
    // 0 stands apart from success (1) and from the negative failures: the record has taken the new
    // type, but its configuration still has to be read by a second call.
    EXPECT_EQ(bus->ReadModuleConfiguration(index, 0), 0);
    EXPECT_EQ(Record(index).GetDesignation(), "Quvena8HT");
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(prompts.Boxes()[0].caption, "Hinweis");
    EXPECT_EQ(prompts.Boxes()[0].text, "Modultyp hat sich im Modul ge\xE4ndert. Bitte Modul nochmal lesen!: 42");
}

TEST_F(ReadTest, OtherProtocolAnswersWithoutTrafficOrMessage)
{
    AddSim(42, "Quvena4HT");
    const int index = AddRecord(42, "Quvena4HT", 0);
    // The counter covers the whole channel, so an equal value after the job shows that not even a
    // CONNECT went out.
    const uint64_t frames = candrv::VirtualCanBus::Channel(0).FramesSent();
    EXPECT_EQ(bus->ReadModuleConfiguration(index, 0), -100);
    EXPECT_EQ(candrv::VirtualCanBus::Channel(0).FramesSent(), frames);
    EXPECT_TRUE(prompts.Boxes().empty());
}

// Failure paths of one read: the record stays byte for byte as it was.
struct ReadFailure {
    const char* name;
    // Runs after the record has been set up and copied, right before the read. Being a plain
    // function pointer, it takes only lambdas without captures.
    void (*arrange)(SimSlot&);
    int result;
    const char* caption;
    const char* text;
};

// Some texts are split after \xE4 or \xFC because a hex escape swallows every hex digit that
// follows: without the split, the f of "ftigt" or the b of "berpr" would become part of the
// escape.
const ReadFailure kReadFailures[] = {
    {"NoAnswer", [](SimSlot& s) { s.module->Faults().silent = true; }, -15, "Fehler",
     "Keine Verbindung zum Modul mit Seriennummer: 42"},
    {"Busy", [](SimSlot& s) { s.Mem().Write8(s.H() + 3, 1); }, -11, "Fehler",
     "Das Modul ist besch\xE4"
     "ftigt. Lesen von Modul fehlgeschlagen! Modulseriennummer: 42"},
    {"ReadFlagNeverCleared", [](SimSlot& s) { s.memory->readFlag.clearAfterReads = -1; }, -14, "Fehler",
     "Modul best\xE4tigt Lesevorgang nicht! Read-Flag ist weiterhin auf 1: 42"},
    {"ShortIdentification",
     [](SimSlot& s) {
         // Replaces the answer to EXCHANGE_ID by one that announces 47 identification bytes, one
         // fewer than the 48 that are enough. The MTA is still set to the identification, as the
         // command has to do for an upload that follows.
         s.module->SetCommandHandler(0x17, [](sim::SimCcpModule& m, const uint8_t*, uint8_t* a) {
             a[3] = 47;
             m.SetMta(m.Config().identificationAddress);
             return true;
         });
     },
     -13, "Fehler",
     "Modultyp konnte nicht \xFC"
     "berpr\xFC"
     "ft werden: 42"},
    {"WrongCounter", [](SimSlot& s) { s.module->Faults().wrongCounter = true; }, -15, "Fehler",
     "Keine Verbindung zum Modul mit Seriennummer: 42"},
};

class ReadFailures : public ModuleBusFixture, public ::testing::WithParamInterface<ReadFailure> {};

TEST_P(ReadFailures, GiveTheirCodeAndMessageAndKeepTheRecord)
{
    const ReadFailure& f = GetParam();
    Sim& s = AddSim(42, "Quvena4HT");
    const int index = AddRecord(42, "Quvena4HT");
    // Gives the record's table a byte of its own, so that a table taken over in spite of the
    // failure can be told from the old one.
    Record(index).ChannelTable().Channel(0).Data()[0] = 'Q';
    const CModuleHeader before = Record(index).Header();
    // Copies all 32 records, 2432 bytes, not just the four of this module type, so a stray write
    // behind the used channels shows as well.
    std::vector<uint8_t> table(Record(index).ChannelTable().RecordData(),
                               Record(index).ChannelTable().RecordData() + 32 * 76);
    f.arrange(s);

    EXPECT_EQ(bus->ReadModuleConfiguration(index, 0), f.result);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(prompts.Boxes()[0].caption, f.caption);
    EXPECT_EQ(prompts.Boxes()[0].text, f.text);
    EXPECT_EQ(0, std::memcmp(Record(index).Header().Data(), before.Data(), 42));
    EXPECT_EQ(0, std::memcmp(Record(index).ChannelTable().RecordData(), table.data(), table.size()));
    EXPECT_EQ(Record(index).GetDesignation(), "Quvena4HT");
}

// The names become part of the test names, so each must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Paths, ReadFailures, ::testing::ValuesIn(kReadFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReadTest, ReadFlagClearedToTwoGoesOnAfterTheBudget)
{
    Sim& s = AddSim(42, "Quvena4HT");
    s.memory->readFlag.clearAfterReads = 1;
    // The flag leaves 1 but goes to 2 instead of 0. The job accepts that with 1, whereas a flag
    // that stays at 1 gives -14.
    s.memory->readFlag.clearTo = 2;
    const int index = AddRecord(42, "Quvena4HT");
    EXPECT_EQ(bus->Ccp().ReadModuleConfiguration(index, 1), 1);
    EXPECT_EQ(Record(index).IsFoundOnBus(), 1);
}

TEST_F(ReadTest, ReadFlagStillOneAfterThreeSecondsGivesMinus14)
{
    Sim& s = AddSim(42, "Quvena4HT");
    s.memory->readFlag.clearAfterReads = -1;
    const int index = AddRecord(42, "Quvena4HT");
    const uint64_t start = clock.NowMs();
    EXPECT_EQ(bus->Ccp().ReadModuleConfiguration(index, 1), -14);
    // 3000 ms on the clock in 100-ms pauses, each poll's exchange counted in them.
    EXPECT_GE(s.memory->FlagReads(2), 20);
    // 30 is 3000 / 100, reached if the exchanges cost no time. The lower bound of 20 allows a
    // round of pause and exchange to take up to 150 ms.
    EXPECT_LE(s.memory->FlagReads(2), 30);
    EXPECT_GE(clock.NowMs() - start, 3000u);
    EXPECT_LT(clock.NowMs() - start, 3500u);
    EXPECT_EQ(Count(s, CCP_DISCONNECT), 1); // the session was ended
}

TEST_F(ReadTest, IdentificationOf48BytesIsEnough)
{
    // 48 is the smallest identification length accepted here; the ShortIdentification case
    // announces 47 and gets -13.
    AddSim(42, "Quvena4HT", 48);
    const int index = AddRecord(42, "Quvena4HT");
    EXPECT_EQ(bus->Ccp().ReadModuleConfiguration(index, 1), 1);
}

TEST_F(ReadTest, FailureAtTheLastUploadKeepsTheRecord)
{
    Sim& s = AddSim(42, "Quvena4HT");
    const int index = AddRecord(42, "Quvena4HT");
    const CModuleHeader before = Record(index).Header();
    const uint8_t present = Record(index).IsFoundOnBus(), inSync = Record(index).IsInSync();
    // 4 x 76 = 304 bytes: the module stays silent at the last upload piece.
    const uint32_t k = s.K();
    // Stands in for the whole UPLOAD command (0x04): cro[2] is the number of bytes asked for, and
    // the data go into the answer from a[3] on.
    s.module->SetCommandHandler(0x04, [k](sim::SimCcpModule& m, const uint8_t* cro, uint8_t* a) {
        const uint32_t at = m.Mta();
        // In pieces of 5 bytes, the most a CCP answer holds, 304 bytes make 60 full pieces and one
        // of 4 that starts at k + 300 and ends at k + 304. Testing the end address hits that piece
        // whatever the piece size is.
        if (at >= k && at + cro[2] == k + 304)
            return false;
        m.Memory().Read(at, &a[3], cro[2]);
        // UPLOAD moves the MTA on by the bytes sent. Without this the master would get the same
        // piece again and the end address would never be reached.
        m.SetMta(at + cro[2]);
        return true;
    });
    EXPECT_EQ(bus->Ccp().ReadModuleConfiguration(index, 1), -1);
    // All pieces but the last could be fetched, yet nothing of them may show: the record changes
    // only once everything has arrived.
    EXPECT_EQ(0, std::memcmp(Record(index).Header().Data(), before.Data(), 42));
    EXPECT_EQ(Record(index).IsFoundOnBus(), present);
    EXPECT_EQ(Record(index).IsInSync(), inSync);
}

TEST_F(ReadTest, LostFramesFailTheRead)
{
    AddSim(42, "Quvena4HT");
    const int index = AddRecord(42, "Quvena4HT");
    // One answer of the header upload is lost: the second UPLOAD after the
    // master set the MTA to the header, once.
    int uploads = -1;
    const uint32_t header = sims.back().H();
    candrv::VirtualCanBus::Channel(0).SetLossFilter([&uploads, header](const candrv::VirtualFrame& f) {
        // SET_MTA carries the address in bytes 4 to 7, lowest byte first: 00 F8 00 00 gives
        // 0xF800.
        const uint32_t address = f.data[4] | (f.data[5] << 8) | (f.data[6] << 16) | (uint32_t(f.data[7]) << 24);
        // The counter is -1 until the MTA first points at the header, then 0, and each UPLOAD
        // after that adds one. Asking for a negative value keeps a later SET_MTA from starting it
        // again.
        if (f.id == 0x667 && f.data[0] == CCP_SET_MTA && address == header && uploads < 0)
            uploads = 0;
        else if (f.id == 0x667 && f.data[0] == CCP_UPLOAD && uploads >= 0)
            ++uploads;
        // Frames with 0x7E1 are the module's answers. With the counter at 2 the next one belongs
        // to the second UPLOAD, and returning true drops it.
        if (f.id != 0x7E1 || uploads != 2)
            return false;
        // From 3 the counter can only grow, so it does not meet 2 again and exactly one frame is
        // lost.
        uploads = 3;
        return true;
    });
    // A single lost answer is enough to end the read with -1. This code has the caption
    // "Lesefehler", unlike the more specific codes, which use "Fehler".
    EXPECT_EQ(bus->ReadModuleConfiguration(index, 0), -1);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(prompts.Boxes()[0].caption, "Lesefehler");
    EXPECT_EQ(prompts.Boxes()[0].text, "Lesen von Modul fehlgeschlagen! Modulseriennummer: 42");
}

// A CCP station address has 16 bits and 70000 - 65536 = 4464. Cutting the serial would therefore
// reach a different module, and for a write it would overwrite that module's settings. Both jobs
// refuse with -1 before the first frame.
TEST_F(ReadTest, SerialOutside16BitsIsRefusedWithoutTraffic)
{
    AddSim(4464, "Quvena4HT"); // where 70000 would wrap to
    const int index = AddRecord(70000, "Quvena4HT");
    const uint64_t frames = candrv::VirtualCanBus::Channel(0).FramesSent();
    EXPECT_EQ(bus->Ccp().ReadModuleConfiguration(index, 1), -1);
    EXPECT_EQ(bus->Ccp().WriteModuleConfiguration(index), -1);
    EXPECT_EQ(candrv::VirtualCanBus::Channel(0).FramesSent(), frames);
}

// ---------------------------------------------------------------- write

class WriteTest : public ModuleBusFixture {};

TEST_F(WriteTest, RoundTripIsTakenOverAndChecksConsistent)
{
    Sim& s = AddSim(42, "Quvena4HT");
    const int index = AddRecord(42, "Quvena4HT");
    ASSERT_EQ(bus->ReadModuleConfiguration(index, 0), 1);
    // Flags and user name are changed so that the write carries something the module does not hold
    // yet.
    Record(index).ChannelTable().Channel(2).SetFlags(0);
    Record(index).Header().SetUserName("Neu");

    EXPECT_EQ(bus->WriteModuleConfiguration(index, 0), 1);
    EXPECT_TRUE(prompts.Boxes().empty());
    EXPECT_EQ(s.memory->ImagesAccepted(), 1);
    // Unlike after a read, bytes 5 and 6 need no patch here: the record's own header was
    // downloaded, so module and record agree in all 42 bytes.
    EXPECT_EQ(0, std::memcmp(s.Mem().Bytes(s.H(), 42).data(), Record(index).Header().Data(), 42));
    EXPECT_EQ(0, std::memcmp(s.Mem().Bytes(s.K(), 304).data(), Record(index).ChannelTable().RecordData(), 304));
    EXPECT_EQ(Record(index).IsInSync(), 1);

    // The mark is cleared by hand so that the 1 below comes from the check and is not left over
    // from the write.
    Record(index).SetInSync(0);
    bus->CheckAllModules(0);
    EXPECT_EQ(Record(index).IsInSync(), 1);
    EXPECT_EQ(Record(index).IsFoundOnBus(), 1);

    s.Mem().Write8(s.K() + 10, 0x77); // the module's table changed behind our back
    bus->CheckAllModules(0);
    EXPECT_EQ(Record(index).IsInSync(), 0);
    EXPECT_TRUE(prompts.Boxes().empty());
}

TEST_F(WriteTest, FlagClearedAtTheThirdPollGivesOneAfterAbout300Ms)
{
    Sim& s = AddSim(42, "Quvena4HT");
    s.memory->writeFlag.clearAfterReads = 2;
    const int index = AddRecord(42, "Quvena4HT");
    const uint64_t start = clock.NowMs();
    EXPECT_EQ(bus->Ccp().WriteModuleConfiguration(index), 1);
    EXPECT_EQ(s.memory->FlagReads(3), 3); // two polls saw 1, the third 0
    // Three polls at 100 ms each make up the 300 ms.
    EXPECT_GE(clock.NowMs() - start, 300u);
    EXPECT_EQ(Record(index).IsInSync(), 1);
}

TEST_F(WriteTest, FlagNeverClearedGivesMinus14AndStaysInconsistent)
{
    Sim& s = AddSim(42, "Quvena4HT");
    s.memory->writeFlag.clearAfterReads = -1;
    const int index = AddRecord(42, "Quvena4HT");
    // Starts from 1 so that the 0 expected below is the write's doing.
    Record(index).SetInSync(1);
    const uint64_t start = clock.NowMs();
    EXPECT_EQ(bus->WriteModuleConfiguration(index, 0), -14);
    // The write waits for the record's own response time-out, which depends on its channel
    // settings, and not for the fixed 3000 ms of the read flag.
    EXPECT_GE(clock.NowMs() - start, static_cast<uint64_t>(Record(index).GetResponseTimeout()));
    EXPECT_EQ(Record(index).IsInSync(), 0);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(prompts.Boxes()[0].text, "Modul best\xE4tigt Schreibevorgang nicht! Write-Flag ist weiterhin auf 1: 42");
}

struct WriteFailure {
    const char* name;
    // Type of the simulated module. The record is a Quvena4HT in every case, so another type here
    // sets up the mismatch.
    const char* moduleType;
    void (*arrange)(SimSlot&);
    int result;
    const char* caption;
    const char* text;
};

// The first three cases end before any data is downloaded, the last one during the download. A
// differing type is refused with -12 here, while a read takes the new type over and returns 0.
const WriteFailure kWriteFailures[] = {
    {"NoAnswer", "Quvena4HT", [](SimSlot& s) { s.module->Faults().silent = true; }, -15, "Fehler",
     "Keine Verbindung zum Modul mit Seriennummer: 42"},
    {"Busy", "Quvena4HT", [](SimSlot& s) { s.Mem().Write8(s.H() + 3, 1); }, -11, "Fehler",
     "Das Modul ist besch\xE4"
     "ftigt. Schreiben auf Modul fehlgeschlagen! Modulseriennummer: 42"},
    {"OtherType", "Quvena8HT", [](SimSlot&) {}, -12, "Fehler", "Modultyp im Modul nicht kompatibel: 42"},
    {"BusyAnswers", "Quvena4HT", [](SimSlot& s) { s.module->Faults().errorFor[CCP_DNLOAD_6] = 0x10; }, -1,
     "Schreibfehler", "Schreiben auf Modul fehlgeschlagen! Modulseriennummer: 42"},
};

class WriteFailures : public ModuleBusFixture, public ::testing::WithParamInterface<WriteFailure> {};

TEST_P(WriteFailures, GiveTheirCodeAndMessage)
{
    const WriteFailure& f = GetParam();
    Sim& s = AddSim(42, f.moduleType);
    const int index = AddRecord(42, "Quvena4HT");
    f.arrange(s);
    Record(index).SetInSync(1);
    EXPECT_EQ(bus->WriteModuleConfiguration(index, 0), f.result);
    // Once the download began, module and record differ until the module confirms.
    EXPECT_EQ(Record(index).IsInSync(), f.result == -1 ? 0 : 1);
    // No case gets as far as an accepted image, not even the one that had begun to download.
    EXPECT_EQ(s.memory->ImagesAccepted(), 0);
    ASSERT_FALSE(prompts.Boxes().empty());
    // Looks at the last box because a notice about a long write can come before the failure.
    EXPECT_EQ(prompts.Boxes().back().caption, f.caption);
    EXPECT_EQ(prompts.Boxes().back().text, f.text);
}

INSTANTIATE_TEST_SUITE_P(Paths, WriteFailures, ::testing::ValuesIn(kWriteFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WriteTest, LongResponseTimeIsAnnouncedBeforeAnythingIsSent)
{
    Sim& s = AddSim(42, "DMS4");
    const int index = AddRecord(42, "DMS4");
    Record(index).Header().SetVersion(1100);
    // All four channels get mode 10 first. Then channel 0 alone gets the averaging flags and mode
    // 0, so the response time comes from that one channel.
    for (int n = 0; n < 4; ++n)
        Record(index).ChannelTable().Channel(n).SetInputMode(10);
    Record(index).ChannelTable().Channel(0).SetFlags(2 | 1); // averaging over 62 s
    Record(index).ChannelTable().Channel(0).SetInputMode(0);
    // Secures the precondition: 62000 ms is what the notice shows as 62 seconds.
    ASSERT_EQ(Record(index).GetResponseTimeout(), 62000);
    s.module->Faults().silent = true; // the notice comes before any traffic

    bus->WriteModuleConfiguration(index, 0);
    ASSERT_FALSE(prompts.Boxes().empty());
    EXPECT_EQ(prompts.Boxes()[0].caption, "Hinweis");
    EXPECT_EQ(prompts.Boxes()[0].text, "Das Schreiben auf das Modul kann bis zu 62 Sekunden dauern. Bitte warten.");
}

TEST_F(WriteTest, WriteAllSkipsOnlyModulesWithAnotherVersion)
{
    Sim& same = AddSim(42, "Quvena4HT");
    Sim& silent = AddSim(43, "Quvena4HT");
    Sim& other = AddSim(44, "Quvena4HT");
    silent.module->Faults().silent = true;
    for (int32_t serial : {42, 43, 44})
        Record(AddRecord(serial, "Quvena4HT")).Header().SetVersion(100);
    // Index 2 is serial 44, as the records were added in the order 42, 43, 44. Its version 50
    // differs from the module's 100, which brings up the question.
    Record(2).Header().SetVersion(50);

    // The run returns 1 although one module is silent and one is skipped. The silent one stands in
    // the middle, so the question about serial 44 also shows that the run goes on after a failure.
    EXPECT_EQ(bus->WriteAllModuleConfigurations(0), 1);
    EXPECT_EQ(same.memory->ImagesAccepted(), 1);
    EXPECT_EQ(other.memory->ImagesAccepted(), 0);
    EXPECT_EQ(Record(2).Header().GetVersion(), 100); // taken over on Yes, not written
    const std::vector<std::string> texts = BoxTexts();
    // The run's failures are said once, at its end, after the version's question.
    ASSERT_EQ(texts.size(), 2u);
    // The low four bits of a message box type select the buttons; the mask removes icon and
    // default button.
    EXPECT_EQ(prompts.Boxes()[0].type & 0x0F, platform::MB_YESNO);
    EXPECT_EQ(texts[1], "Keine Verbindung zum Modul mit Seriennummer: 43");
}

TEST_F(WriteTest, StoredCrcsLetTheModuleCheckTheImage)
{
    Sim& s = AddSim(42, "Quvena4HT");
    const int index = AddRecord(42, "Quvena4HT");
    ASSERT_EQ(bus->Ccp().WriteModuleConfiguration(index), 1);
    // The two CRCs follow the 42-byte header directly: the header's at 42 to 45, the channel
    // table's at 46 to 49.
    EXPECT_EQ(s.Mem().Read32(s.H() + 42), bus->Ccp().HeaderCrc(index));
    EXPECT_EQ(s.Mem().Read32(s.H() + 46), bus->Ccp().ChannelTableCrc(index));
    // The write flag is raised last, after image and CRCs.
    const auto& log = s.memory->WriteLog();
    ASSERT_FALSE(log.empty());
    // Byte 3 of the header is the write flag. Raising it makes the module take the image, so data
    // or CRCs sent after it would come too late for the module's check.
    EXPECT_EQ(log.back().address, s.H() + 3);
}

} // namespace
