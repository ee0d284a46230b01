/*
 * Checks the text built for a VanDrel logger and the way an export places it on disk. The text
 * tests fill a CModule in memory, pass it to BuildVanDrelConfig and compare the result with golden
 * files or search it for lines. The folder tests go through the Export helper of a fixture, which
 * builds a temporary tree, runs ExportVanDrelConfigs for a set-up in its cfg folder and then looks
 * at the files, the result flag and the message. Locale, umask, working directory and the replaced
 * file system are shared by the whole process, so a test that changes one must put it back before
 * the next test runs.
 */
#include <gtest/gtest.h>

#include <acl/libacl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "common/FaultyFileSystem.h"
#include "common/TestPaths.h"
#include "common/Users.h"
#include "logger/VanDrelConfig.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "platform/Profile.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/GuardedFile.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the CR LF pairs that the expected texts contain. A file that cannot be opened
// gives an empty string instead of an error, so callers must check for content where a missing
// file matters.
std::string VanDrelConfigReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The module is made by parsing INI text, so serial and designation reach it as they would from a
// profile. The serial comes back as the sernum= line and as a folder name; the designation decides
// whether the export takes the module at all.
std::unique_ptr<CModule> Logger(const std::string& serial, const std::string& designation = "VanDrel")
{
    platform::ProfileFile p;
    p.Parse("[S]\r\nMODUL_NAME=" + designation + "\r\nMODUL_VERSIONSNUMMER=" + serial + "\r\n");
    return std::make_unique<CModule>(p, 0);
}

// Gives a recorded signal with a usable 8-bit layout. This matters because a signal left at its
// defaults counts as undefined and is dropped by the export. In these tests kind 1 is a
// multiplexor and kind 2 a signal that depends on one.
DbcSignal Sig(const char* name, int32_t id, uint8_t kind = 0)
{
    DbcSignal s;
    s.signalName = name;
    s.messageId = id;
    s.multiplexKind = kind;
    s.logging = 1;
    s.factor = 1.0f;
    s.byteOrder = 1;
    s.bitLength = 8;
    return s;
}

// The logger of the hand-written golden file full.cfg.
std::unique_ptr<CModule> FullLogger()
{
    // Each value here is matched by full.cfg, so a change in this function needs the same change
    // in that file.
    auto m = Logger("1234");
    LoggerSettings& l = m->Logger();
    LogCanSettings& g = l.can[0];
    // Bytes above 0x7F are written as escapes, which makes the text one byte per character
    // whatever encoding the source file has.
    g.pathPrefix = "P_\x80";
    // Entry 1 is left unset between 0 and 2, so the golden text also fixes how a gap is treated.
    g.comments[0] = "Projekt \xE4";
    g.comments[2] = "Dritter";
    g.commentList = "Zeile 1\r\n\r\nZeile 3\r\n";
    g.shiftOn = 1;
    g.shiftMode = 1;
    g.distanceSignal = "GPS.Distanz";
    g.noMessageName = 1;
    g.commentOptions1 = "A\r\nB";
    g.motorolaFormat = 1;
    g.canCount = 2;
    g.baud = 500;
    g.wakeOnCanMode = 11;
    g.wakeId = 0x100;
    g.wakeIdMask = 2047;
    // 4294967295 is the largest unsigned 32-bit value. It does not fit a signed int, and a float
    // would round it to 4294967296.
    g.wakeData = 4294967295.0;
    g.wakeDataMask = 255.0;
    g.silent = true;
    g.busTimeout = 500;
    g.raw = 1;
    g.fileFormat = 0;
    LogCanSettings& b2 = l.can[1];
    b2.baud = 1234;
    b2.wakeOnCanMode = 2;
    b2.busTimeout = 10000;
    b2.raw = 1;
    b2.fileFormat = 5;
    // Index 11 is the last bus and lies beyond the canCount of 2, so the golden text also covers a
    // bus that is set up outside the count.
    l.can[11].raw = 1;
    l.can[11].fileFormat = 1;

    l.defaultTransfer = 1;
    l.interactive = true;
    l.usbOn = true;
    l.usbDataDir = "Data dir: /usb/data";
    l.usbConfigDir = "Cfg dir: ";
    l.wlanOn = true;
    VanDrelAccessPoint ap;
    ap.ssid = "SSID: Werk";
    // Stored values carry their label in front, and only the leading one may go: "Key: MyKey: 12"
    // has to become "MyKey: 12". Removing each "Key: " would leave "My12".
    ap.key = "Key: MyKey: 12";
    ap.loggerIp = "Logger IP: 192.168.1.5";
    ap.fileServers = {VanDrelFileServer{"File server IP: 10.0.0.1", "Data dir: /data", "Cfg dir: /cfg", "User: max",
                                        "Pass: 0A1B2C", ""}};
    ap.timeServers = {VanDrelTimeServer{"Time server IP: 10.0.0.2"}};
    l.accessPoints = {ap};

    DbcSignal s0 = Sig("Motor.Drehzahl", 0x123);
    s0.unit = "1/min";
    // This is 2 to the power of -16, about 0.0000152588, small enough to show a loss of digits
    // when factors are printed.
    s0.factor = 1.0f / 65536.0f;
    s0.bitLength = 16;
    s0.displayOn = 1;
    // The alarmOn values in this set-up cover both hex digits: 0x11 here, 0x01 and 0x02 on other
    // signals, 0x10 on the calculated channel.
    s0.alarmOn = 0x11;
    s0.displayMin = -10.0f;
    s0.displayMax = 7000.0f;
    s0.displayTimeout = 2;
    s0.triggerGroup = "TG";
    // Bit 31 marks an extended identifier in DBC files. The value exceeds the positive int32_t
    // range, hence the cast. Mux itself is not recorded, yet the signal Motor.Wert.A with the same
    // identifier depends on it.
    DbcSignal mux = Sig("Motor.Mux", static_cast<int32_t>(0x80000200u), 1);
    mux.logging = 0;
    DbcSignal s2 = Sig("Motor.Wert.A", static_cast<int32_t>(0x80000200u), 2);
    s2.byteOrder = 0;
    s2.multiplexValue = 3;
    s2.startBit = 8;
    s2.bitLength = 12;
    s2.isSigned = 1;
    // The literal is split because a hex escape takes all hex digits that follow: "\xB0C" would be
    // read as one character value that is too large.
    s2.unit = "\xB0"
              "C";
    s2.offset = -40.0f;
    s2.factor = 0.5f;
    s2.alarmOn = 0x01;
    s2.displayMin = 1.5f;
    l.busSignals[0] = {s0, mux, s2};
    // Shares the identifier 0x123 with Motor.Drehzahl but sits on another bus, and is multiplexed
    // without a multiplexor in its list.
    DbcSignal s3 = Sig("Temp", 0x123, 2);
    s3.displayOn = 1;
    s3.alarmOn = 0x02;
    s3.triggerGroup = "TG";
    s3.displayTimeout = 1;
    l.busSignals[1] = {s3};

    LogCalcChannel c;
    c.name = "Leist.ung";
    // The line break inside the formula is deliberate: the output format is made of lines, so the
    // writer has to deal with it.
    c.formula = "a*b\r\n/9550";
    c.unit = "kW";
    c.updateRate = 10.0;
    c.display = 1;
    c.alarmOn = 0x10;
    c.maximum = 250.0;
    c.timeGroup = "TG";
    l.calcChannels = {c};
    l.calcTables = {LogCalcTable{"Kennlinie", {{0.0, 1.0}, {2.5, -3.25}}}};
    l.triggerFormulas = {LogTriggerFormula{"Start", "Motor.Drehzahl > 1000"}};
    // 3000000000 is above 2147483647, so handling it as a signed 32-bit number would turn it into
    // -1294967296.
    l.timeGroups = {LogTimeGroup{"TG", 3000000000u, 500, "Start", "Stop", 100.0}};
    LogClassing k1;
    k1.name = "K1";
    k1.type = 1;
    // 0.3 has no exact binary form; the float widened to double is about 0.300000012. The golden
    // file therefore fixes how many digits are written.
    k1.sampleRate = 0.3f;
    k1.channel1 = LogClassingChannel{"Motor.Drehzahl", 20, 0.0, 7000.0, 0, 0};
    k1.channel2 = LogClassingChannel{"Motor.Wert.A", 10, -50.0, 400.0, 0, 0};
    LogClassing mm;
    mm.name = "MM";
    mm.type = 9;
    mm.sampleRate = 1.0f;
    mm.channel1.name = "Temp";
    LogClassing x;
    x.name = "X";
    x.type = 2;
    x.sampleRate = 2.0f;
    x.channel1 = LogClassingChannel{"a.b", 5, 0.0, 1.0, 0, 0};
    LogClassing y;
    y.name = "Y";
    y.type = 11;
    y.sampleRate = 0.5f;
    y.channel1 = LogClassingChannel{"c", 1, 0.0, 1.0, 0, 0};
    l.classings = {k1, mm, x, y};
    return m;
}

std::string Golden(const char* name)
{
    return VanDrelConfigReadAll(fs::path(TestData()) / "vandrel" / name);
}

} // namespace

TEST(VanDrelConfigText, GoldenFiles)
{
    const std::string full = Golden("full.cfg");
    // A missing golden file reads as an empty string, so this stops the test with a clear cause
    // before the comparison.
    ASSERT_FALSE(full.empty());
    EXPECT_EQ(BuildVanDrelConfig(*FullLogger()), full);
    auto empty = Logger("77");
    empty->Logger().can[0].canCount = 0;
    EXPECT_EQ(BuildVanDrelConfig(*empty), Golden("empty.cfg"));

    // German number format uses a decimal comma, so a writer that follows the C locale would print
    // 0.5 as "0,5". The text must come out byte for byte the same. The locale is set back before
    // the comparison because it holds for the whole process.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "locale de_DE.UTF-8 is missing";
    const std::string german = BuildVanDrelConfig(*FullLogger());
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(german, full);
}

// One input text and the comment= lines expected from it, in order; an empty list means that no
// such line may appear.
struct TextCase {
    const char* commentList;
    std::vector<const char*> lines;
};

class VanDrelMultiLine : public ::testing::TestWithParam<TextCase> {};

TEST_P(VanDrelMultiLine, CommentLines)
{
    auto m = Logger("1");
    m->Logger().can[0].commentList = GetParam().commentList;
    // The expected block runs from the sernum line to the closing metadata tag without a gap, so a
    // surplus, missing or misplaced comment line makes the search fail.
    std::string expected = "sernum=1\r\n";
    for (const char* line : GetParam().lines)
        expected += std::string("comment=") + line + "\r\n";
    expected += "</metadata>\r\n";
    EXPECT_NE(BuildVanDrelConfig(*m).find(expected), std::string::npos);
}

// The cases fix the splitting rules: CR LF and a lone LF both end a line, an empty line in the
// middle is kept, and a break at the end adds no further line. A lone CR does not split but
// becomes a space, so "a\rx\r\n" gives "a x".
INSTANTIATE_TEST_SUITE_P(Texts, VanDrelMultiLine,
                         ::testing::Values(TextCase{"a\r\nb", {"a", "b"}}, TextCase{"a\r\n", {"a"}},
                                           TextCase{"a\r\n\r\nb", {"a", "", "b"}}, TextCase{"a\nb", {"a", "b"}},
                                           TextCase{"", {}}, TextCase{"a\rx\r\n", {"a x"}}));

TEST(VanDrelConfigText, ShortNamesAndLabels)
{
    // With noMessageName set, the name is cut after its first dot, not its last: "a.b.c" gives
    // "b.c". A name without a dot stays whole, and "x." leaves an empty value whose line is still
    // written.
    for (auto [full, shortName] : {std::pair{"a.b.c", "b.c"}, {"ab", "ab"}, {"x.", ""}}) {
        auto m = Logger("1");
        m->Logger().can[0].noMessageName = 1;
        m->Logger().can[0].shiftOn = 1;
        m->Logger().can[0].distanceSignal = full;
        EXPECT_NE(BuildVanDrelConfig(*m).find(std::string("distancechannel=") + shortName + "\r\n"), std::string::npos)
            << full;
    }
    auto m = Logger("1");
    VanDrelAccessPoint ap;
    // A value that is nothing but its label gives an empty ssid= line, and the doubled "Key: "
    // loses just the first one.
    ap.ssid = "SSID: ";
    ap.key = "Key: Key: x";
    m->Logger().accessPoints = {ap};
    const std::string text = BuildVanDrelConfig(*m);
    EXPECT_NE(text.find("\r\nssid=\r\nkey=Key: x\r\n"), std::string::npos);
}

TEST(VanDrelConfigText, MultiplexorSearch)
{
    // Of the three dependent signals only M.a has a partner: M.mux has the same full identifier,
    // and it counts although it comes later in the list. So exactly one multiplexed=1 is expected,
    // with the start bit 4 of M.mux as its offset.
    auto m = Logger("1");
    LoggerSettings& l = m->Logger();
    const int32_t ext = static_cast<int32_t>(0x80000123u);
    // Same identifier on both sides; the low bits alone do not make the same identifier.
    DbcSignal a = Sig("M.a", ext, 2);
    DbcSignal muxAfter = Sig("M.mux", ext, 1);
    muxAfter.logging = 0; // needs no recording flag
    muxAfter.startBit = 4;
    DbcSignal other = Sig("N.b", 0x123, 2);
    DbcSignal muxOther = Sig("N.mux", ext, 1); // wrong identifier for N.b
    l.busSignals[0] = {a, muxAfter, other, muxOther};
    DbcSignal lonely = Sig("K.c", 0x300, 2);
    l.busSignals[1] = {lonely};
    l.busSignals[2] = {Sig("K.mux", 0x300, 1)}; // another bus list does not count
    const std::string text = BuildVanDrelConfig(*m);
    EXPECT_NE(text.find("name=M.a\r\n"), std::string::npos);
    size_t count = 0;
    // Moving pos on by one after a hit keeps find from returning the same place forever.
    for (size_t pos = 0; (pos = text.find("multiplexed=1", pos)) != std::string::npos; ++pos)
        ++count;
    EXPECT_EQ(count, 1u);
    EXPECT_NE(text.find("multiplexbitoffset=4\r\n"), std::string::npos);
}

TEST(VanDrelConfigText, BoundsOfNumbers)
{
    auto m = Logger("1");
    m->Logger().can[0].canCount = 99;
    DbcSignal s = Sig("a.b", 1);
    // 5000000 itself fits into 32 bits, so the expected 4294967295 means that the value is scaled
    // up and then held at the unsigned maximum. With a factor of 1000, for instance, it would be
    // 5000000000, which would wrap round to 705032704.
    s.displayTimeout = 5000000;
    m->Logger().busSignals[0] = {s};
    const std::string text = BuildVanDrelConfig(*m);
    EXPECT_NE(text.find("timeout=4294967295\r\n"), std::string::npos);
    // A canCount of 99 is held to the twelve buses there are: number 12 is written and number 13
    // is not.
    EXPECT_NE(text.find("num=12\r\n"), std::string::npos);
    EXPECT_EQ(text.find("num=13\r\n"), std::string::npos);
}

// Gives `folder` the extended ACL `text` (acl_from_text's form).
void GiveAcl(const fs::path& folder, const char* text)
{
    acl_t acl = acl_from_text(text);
    // A failed ASSERT leaves only this helper, which must return void for that reason; the calling
    // test carries on. The same holds for the ASSERTs inside the prepare lambdas further down.
    ASSERT_NE(acl, nullptr) << text;
    ASSERT_EQ(acl_set_file(folder.c_str(), ACL_TYPE_ACCESS, acl), 0) << text;
    acl_free(acl);
}

// Gives each test its own tree: cfg holds the set-up, x serves as a special folder, and cwd is the
// working directory in which the export must leave nothing. Tests call Export and then look below
// root.
class VanDrelFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time apart. Remains of an
        // earlier run that had the same id are removed first.
        root = fs::temp_directory_path() / ("morvalink_vandrel_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "cwd");
        fs::create_directories(root / "cfg");
        fs::create_directories(root / "x");
        oldCwd = fs::current_path();
        fs::current_path(root / "cwd"); // must stay empty
    }
    void TearDown() override
    {
        // Runs before the tree is deleted and reports each stray entry, for example one written
        // through a relative path. The working directory is then moved out of the tree so that the
        // tree can be removed.
        for (const auto& e : fs::directory_iterator(root / "cwd"))
            ADD_FAILURE() << "in the working directory: " << e.path();
        fs::current_path(oldCwd);
        fs::remove_all(root);
    }
    VanDrelExportResult Export(const std::vector<std::pair<std::string, std::string>>& loggers,
                               const std::string& designation = "VanDrel",
                               const std::function<void(CModule&)>& fill = {})
    {
        // The configuration object opens the CAN back-ends, which keep their
        // protocol log in the working directory: only the export runs in the
        // folder that must stay empty.
        fs::current_path(oldCwd);
        auto cfg = std::make_unique<CConfiguration>();
        for (const auto& [serial, special] : loggers) {
            auto m = Logger(serial, designation);
            // An empty path selects the default place next to the set-up. The fill callback runs
            // after this, so it can still change any setting before the module is handed over.
            m->Logger().can[0].specialConfigPath = special;
            if (fill)
                fill(*m);
            cfg->AddModule(std::move(m), false);
        }
        fs::current_path(root / "cwd");
        const VanDrelExportResult r = ExportVanDrelConfigs(*cfg, (root / "cfg" / "plant.vdr").string());
        fs::current_path(oldCwd);
        // The configuration is also destroyed outside the watched folder, for the same reason as
        // it is built there. Afterwards the process returns to cwd, where TearDown expects it.
        cfg.reset();
        fs::current_path(root / "cwd");
        return r;
    }
    // The default place of a logger's file, used without a special folder and as the fallback when
    // that folder is unusable.
    fs::path Base(const std::string& serial) { return root / "cfg" / "vandrel" / serial / "vandrel.cfg"; }

    fs::path root;
    fs::path oldCwd;
};

TEST_F(VanDrelFolders, SpecialFolderWithAndWithoutSlash)
{
    for (const std::string& special : {(root / "x").string(), (root / "x").string() + "/"}) {
        const VanDrelExportResult r = Export({{"1234", special}});
        EXPECT_TRUE(r.ok);
        EXPECT_TRUE(r.message.empty()) << r.message;
        EXPECT_TRUE(fs::exists(root / "x" / "vandrel" / "1234" / "vandrel.cfg"));
        EXPECT_FALSE(fs::exists(Base("1234")));
    }
}

TEST_F(VanDrelFolders, UnusableSpecialFoldersFallBackAndSaySo)
{
    // A plain file with the name of the needed subfolder makes x unusable, although x itself
    // exists.
    std::ofstream(root / "x" / "vandrel") << "a file";
    for (const std::string& special :
         {(root / "missing").string(), std::string("C:\\logger"), std::string("relative/dir"), (root / "x").string()}) {
        // Cleared in each round, so that the file found at the default place comes from this
        // export.
        fs::remove_all(root / "cfg" / "vandrel");
        const VanDrelExportResult r = Export({{"1234", special}});
        EXPECT_TRUE(r.ok) << special;
        EXPECT_TRUE(fs::exists(Base("1234"))) << special;
        // Falling back still counts as success, but the message has to give the path where the
        // file really went.
        EXPECT_NE(r.message.find(Base("1234").string()), std::string::npos) << r.message;
    }
    EXPECT_FALSE(fs::exists(root / "missing"));
}

TEST_F(VanDrelFolders, ExistingFoldersAreAccepted)
{
    fs::create_directories(root / "x" / "vandrel" / "1234");
    // The first save meets an empty prepared folder, the second one its own file. Neither may fall
    // back to cfg.
    EXPECT_TRUE(Export({{"1234", (root / "x").string()}}).ok);
    EXPECT_TRUE(Export({{"1234", (root / "x").string()}}).ok);
    EXPECT_TRUE(fs::exists(root / "x" / "vandrel" / "1234" / "vandrel.cfg"));
    EXPECT_FALSE(fs::exists(root / "cfg" / "vandrel"));
}

TEST_F(VanDrelFolders, SerialTexts)
{
    // An empty serial simply drops the serial level from the path.
    EXPECT_TRUE(Export({{"", ""}}).ok);
    EXPECT_TRUE(fs::exists(root / "cfg" / "vandrel" / "vandrel.cfg"));
    // The serial becomes a folder name, so these texts are refused. "../x" would otherwise lead
    // from cfg/vandrel to cfg/x, which is checked below.
    for (const char* bad : {"../x", "a/b", "..", "12\\34", "can't read INI"}) {
        const VanDrelExportResult r = Export({{bad, ""}});
        EXPECT_FALSE(r.ok) << bad;
        EXPECT_FALSE(r.message.empty());
    }
    EXPECT_FALSE(fs::exists(root / "x" / "vandrel.cfg"));
    EXPECT_FALSE(fs::exists(root / "cfg" / "x"));
}

TEST_F(VanDrelFolders, OnlyExactDesignationAndDuplicatesReported)
{
    // "VanDrel2" only begins with the designation, so the module is passed over. With nothing to
    // export the result is still ok and no folder is made.
    EXPECT_TRUE(Export({{"5", ""}}, "VanDrel2").ok);
    EXPECT_FALSE(fs::exists(root / "cfg" / "vandrel"));
    // Both loggers share one target path. The export succeeds all the same but must mention the
    // serial.
    const VanDrelExportResult r = Export({{"7", ""}, {"7", ""}});
    EXPECT_TRUE(r.ok);
    EXPECT_NE(r.message.find("7"), std::string::npos);
    EXPECT_TRUE(fs::exists(Base("7")));
}

TEST_F(VanDrelFolders, NowhereToWriteFailsTheSave)
{
    // Blocks the default place itself, after which there is no other place to fall back to.
    std::ofstream(root / "cfg" / "vandrel") << "a file, not a folder";
    const VanDrelExportResult r = Export({{"9", ""}});
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.message.empty());
}

// The folders next to the set-up must be the user's own: one that another
// user prepared, that others may write into, or a link is refused, naming
// the folder, and no file is written through it.
TEST_F(VanDrelFolders, FoldersOthersCouldPrepareAreRefused)
{
    struct Case {
        const char* label;
        const char* folder; // below cfg, named in the refusal
        std::function<void(const fs::path& cfg, const fs::path& victim)> prepare;
        const char* reason;
        bool needsRoot; // hands a folder to another user
    };
    const Case cases[] = {
        {"foreign vandrel with a link inside", "vandrel",
         [](const fs::path& cfg, const fs::path& victim) {
             fs::create_directories(cfg / "vandrel");
             fs::create_directory_symlink(victim, cfg / "vandrel" / "4712");
             // lchown changes the owner of the link itself, where chown would follow it to the
             // victim folder. The refusal must name vandrel, so the outer folder is judged before
             // the link inside it.
             ASSERT_EQ(lchown((cfg / "vandrel" / "4712").c_str(), 4242, 4242), 0);
             ASSERT_EQ(chown((cfg / "vandrel").c_str(), 4242, 4242), 0);
         },
         "anderen Benutzer", true},
        {"foreign serial folder", "vandrel/4712",
         [](const fs::path& cfg, const fs::path&) {
             fs::create_directories(cfg / "vandrel" / "4712");
             ASSERT_EQ(chown((cfg / "vandrel" / "4712").c_str(), 4242, 4242), 0);
         },
         "anderen Benutzer", true},
        {"vandrel anyone may write", "vandrel",
         [](const fs::path& cfg, const fs::path&) {
             fs::create_directories(cfg / "vandrel");
             // The sticky bit keeps users from deleting each other's entries but not from creating
             // new ones, so even 01777 has to be refused.
             ASSERT_EQ(chmod((cfg / "vandrel").c_str(), 01777), 0);
         },
         "von anderen Benutzern beschrieben", false},
        {"serial folder a shared group may write", "vandrel/4712",
         [](const fs::path& cfg, const fs::path&) {
             fs::create_directories(cfg / "vandrel" / "4712");
             // Owner -1 leaves the owner unchanged, so the shared group with write permission is
             // the only ground for the refusal.
             ASSERT_EQ(chown((cfg / "vandrel" / "4712").c_str(), -1, testusers::GroupOfAnotherUser()), 0);
             ASSERT_EQ(chmod((cfg / "vandrel" / "4712").c_str(), 0775), 0);
         },
         "von anderen Benutzern beschrieben", true},
        // The user's own links there are followed (the set-up's folder is
        // his alone); another user's never.
        {"vandrel another user's link", "vandrel",
         [](const fs::path& cfg, const fs::path& victim) {
             // The link goes to the victim's parent, so that cfg/vandrel/4712 would resolve to the
             // victim folder itself.
             fs::create_directory_symlink(victim.parent_path(), cfg / "vandrel");
             ASSERT_EQ(lchown((cfg / "vandrel").c_str(), 4242, 4242), 0);
         },
         "symbolischer Link", true},
        {"serial folder another user's link", "vandrel/4712",
         [](const fs::path& cfg, const fs::path& victim) {
             fs::create_directories(cfg / "vandrel");
             fs::create_directory_symlink(victim, cfg / "vandrel" / "4712");
             ASSERT_EQ(lchown((cfg / "vandrel" / "4712").c_str(), 4242, 4242), 0);
         },
         "symbolischer Link", true},
        // The mode shows 0775 with the private group: the group bits are the
        // ACL's mask, and its entry lets another user plant a link at the
        // logger file's name.
        {"serial folder another user may write by ACL", "vandrel/4712",
         [](const fs::path& cfg, const fs::path& victim) {
             fs::create_directories(cfg / "vandrel" / "4712");
             GiveAcl(cfg / "vandrel" / "4712", "u::rwx,u:4242:rwx,g::r-x,m::rwx,o::r-x");
             const std::string to = (victim / "vandrel.cfg").string();
             const std::string at = (cfg / "vandrel" / "4712" / "vandrel.cfg").string();
             // Making the link as the other user also proves that the ACL entry really grants
             // writing.
             ASSERT_TRUE(testusers::AsOtherUser([&] { return symlink(to.c_str(), at.c_str()) == 0; }));
         },
         "(Zugriffsliste: Benutzer 4242 darf schreiben)", false},
        {"vandrel another group may write by ACL", "vandrel",
         [](const fs::path& cfg, const fs::path&) {
             fs::create_directories(cfg / "vandrel");
             GiveAcl(cfg / "vandrel", "u::rwx,g::r-x,g:4242:rwx,m::rwx,o::r-x");
         },
         "(Zugriffsliste: Gruppe 4242 darf schreiben)", false},
    };
    const fs::path cfg = root / "cfg";
    const fs::path victim = root / "victim" / "4712";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.needsRoot && geteuid() != 0)
            continue; // only root can hand a folder to another user
        // remove_all deletes a link and not its target, so the victim folder is cleared
        // separately. Each case then starts with one file containing "meins".
        fs::remove_all(cfg / "vandrel");
        fs::remove_all(root / "victim");
        fs::create_directories(victim);
        std::ofstream(victim / "vandrel.cfg") << "meins";
        c.prepare(cfg, victim);
        const VanDrelExportResult r = Export({{"4712", ""}});
        EXPECT_FALSE(r.ok);
        // The space after the path matters: without it, a refusal naming vandrel/4712 could not be
        // told from a longer path.
        EXPECT_NE(r.message.find("Der Ordner " + (cfg / c.folder).string() + " "), std::string::npos) << r.message;
        EXPECT_NE(r.message.find(c.reason), std::string::npos) << r.message;
        EXPECT_EQ(VanDrelConfigReadAll(victim / "vandrel.cfg"), "meins");
        // Still a single entry: nothing, such as a temporary file, was created beside the victim's
        // file.
        EXPECT_EQ(std::distance(fs::directory_iterator(victim), fs::directory_iterator()), 1);
    }
}

// A stick or share that keeps no permissions shows every folder with the
// mount's bits (0777 for exFAT through FUSE as root, 0755 with umask 022) or
// refuses a change of them (FAT through FUSE): the logger's file is written.
// Where it lands readable by others while it holds the WLAN key in clear,
// one note names it.
TEST_F(VanDrelFolders, MediaWithoutPermissionsGetTheFile)
{
    struct Case {
        const char* label;
        mode_t shown;   // what the medium shows (0: the bits given)
        int chmodError; // what a change of the bits answers
        bool wlanKey;
        const char* note; // in the message, or nullptr for an empty message
    };
    const Case cases[] = {
        {"exfat as root", 0777, 0, true, "(Rechte 0777)"},
        {"exfat umask 022", 0755, 0, true, "(Rechte 0755)"},
        {"exfat without a secret", 0777, 0, false, nullptr},
        {"fat through fuse", 0, ENOSYS, true, nullptr},
        {"vfat", 0, EPERM, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(root / "cfg" / "vandrel");
        FaultyFileSystem disk;
        // Declared after disk and so destroyed before it, which means the replacement never
        // outlives the object it refers to.
        platform::ScopedFileSystem useDisk(disk);
        disk.ShowModes(c.shown, "/cfg");
        disk.FailModeChanges(c.chmodError);
        const VanDrelExportResult r = Export({{"4712", ""}}, "VanDrel", [&c](CModule& m) {
            if (!c.wlanKey)
                return;
            VanDrelAccessPoint ap;
            ap.ssid = "SSID: Halle";
            ap.key = "Key: geheim";
            m.Logger().accessPoints.push_back(ap);
        });
        // The faults are switched off before the checks, so that these read the real result.
        disk.ShowModes(0);
        disk.FailModeChanges(0);
        EXPECT_TRUE(r.ok) << r.message;
        EXPECT_NE(VanDrelConfigReadAll(Base("4712")).find(c.wlanKey ? "key=geheim\r\n" : "sernum=4712"),
                  std::string::npos);
        if (c.note == nullptr) {
            EXPECT_EQ(r.message, "");
            continue;
        }
        const std::string said = "Die Datei " + Base("4712").string() +
                                 " enth\xE4lt den WLAN-Schl\xFCssel im Klartext und kann auch von anderen Benutzern "
                                 "gelesen werden " +
                                 c.note;
        EXPECT_NE(r.message.find(said), std::string::npos) << r.message;
        // The first and last occurrence are at the same position, so the note appears once.
        EXPECT_EQ(r.message.find("Die Datei"), r.message.rfind("Die Datei")) << r.message; // once
    }
}

// A full medium fails the logger's file: the folders this save made for it
// are gone again, and so is the one a refusal met right after making it.
TEST_F(VanDrelFolders, FailedFileLeavesNoFolderItMade)
{
    fs::create_directories(root / "x" / "vandrel");
    FaultyFileSystem disk;
    platform::ScopedFileSystem useDisk(disk);
    // The file name matches in the special folder and at the default place, so the fallback fails
    // as well and both trees have to be cleaned up.
    disk.FailWrites(ENOSPC, "/vandrel.cfg");
    const VanDrelExportResult r = Export({{"4712", (root / "x").string()}});
    disk.FailWrites(0);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("voll"), std::string::npos) << r.message;
    EXPECT_FALSE(fs::exists(root / "cfg" / "vandrel"));
    EXPECT_TRUE(fs::exists(root / "x" / "vandrel")); // there before: kept
    EXPECT_FALSE(fs::exists(root / "x" / "vandrel" / "4712"));
}

// The folders the save creates are the user's to write, whatever the umask.
TEST_F(VanDrelFolders, CreatedFoldersGiveOthersNoWrite)
{
    // Under umask 002 a folder created with 0777 would end up as 0775, so the expected 0755 must
    // come from the mode the export sets. The old umask is restored before the first check that
    // can leave the test.
    const mode_t old = umask(002);
    const VanDrelExportResult r = Export({{"4712", ""}});
    umask(old);
    ASSERT_TRUE(r.ok) << r.message;
    for (const fs::path& folder : {root / "cfg" / "vandrel", root / "cfg" / "vandrel" / "4712"}) {
        struct stat st {};
        ASSERT_EQ(stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0755u) << folder;
    }
    // Saved again into them: accepted.
    EXPECT_TRUE(Export({{"4712", ""}}).ok);
}

// Folders made by hand under umask 002, where every user has a private
// group: 0775 with the user's own group is the user's alone, and the file
// goes into them.
TEST_F(VanDrelFolders, OwnFoldersUnderThePrivateGroupAreAccepted)
{
    // If the group were shared, 0775 would rightly be refused, so the test needs this to hold
    // first.
    ASSERT_TRUE(platform::IsPrivateGroupOf(getegid(), geteuid())) << "the test user's group is shared";
    for (const fs::path& folder : {root / "cfg" / "vandrel", root / "cfg" / "vandrel" / "4712"}) {
        fs::create_directories(folder);
        ASSERT_EQ(chown(folder.c_str(), geteuid(), getegid()), 0);
        // Set explicitly, because the umask in force would limit the mode of a newly created
        // folder.
        ASSERT_EQ(chmod(folder.c_str(), 0775), 0);
    }
    const VanDrelExportResult r = Export({{"4712", ""}});
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.message, "");
    EXPECT_NE(VanDrelConfigReadAll(Base("4712")).find("sernum=4712"), std::string::npos);
}

// A recorded signal that no DBC file defined (its file missing) has no
// layout: it is left out of vandrel.cfg, everywhere, and named.
TEST_F(VanDrelFolders, SignalsNoFileDefinedAreLeftOutAndNamed)
{
    auto fill = [](CModule& m) {
        LoggerSettings& l = m.Logger();
        l.timeGroups = {LogTimeGroup{"G", 0, 0, "", "", 10.0}};
        DbcSignal known = Sig("Motor.Drehzahl", 0x100);
        // Only the name and the recording flag are set; the layout stays at its defaults, as for a
        // signal without a definition.
        DbcSignal unknown;
        unknown.signalName = "Motor.Unbekannt";
        unknown.logging = 1;
        // Both signals get display, alarm and group settings, so the unknown one would show up in
        // any section that forgot to leave it out.
        for (DbcSignal* s : {&known, &unknown}) {
            s->displayOn = 1;
            s->alarmOn = 1;
            s->triggerGroup = "G";
        }
        l.busSignals[0] = {known, unknown};
        l.busSignals[1] = {unknown};
    };
    const VanDrelExportResult r = Export({{"4712", ""}}, "VanDrel", fill);
    EXPECT_TRUE(r.ok);
    // The name appears once for each bus it was dropped from, without merging duplicates.
    EXPECT_EQ(r.leftOut, (std::vector<std::string>{"Motor.Unbekannt", "Motor.Unbekannt"}));
    EXPECT_NE(r.message.find("\"Motor.Unbekannt\""), std::string::npos) << r.message;
    EXPECT_NE(r.message.find("4712"), std::string::npos) << r.message;
    const std::string cfg = VanDrelConfigReadAll(Base("4712"));
    EXPECT_NE(cfg.find("name=Motor.Drehzahl\r\n"), std::string::npos);
    // Searching for the part after the dot also catches the name when it is written without its
    // message name.
    EXPECT_EQ(cfg.find("Unbekannt"), std::string::npos) << cfg;
    EXPECT_EQ(cfg.find("canbitlength=0\r\n"), std::string::npos);
}
