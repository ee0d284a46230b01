// "Datentransfer": the access-point tree built from the records and back,
// the three server dialogs, the password encryption and the refused inputs.
#include "LoggerPagesSupport.h"
#include "common/TestPaths.h"
#include "logger/TestKeys.h"
#include "logger/qt/NetworkServerDlgs.h"
#include "logger/qt/VanDrelDataTransfer.h"
#include "model/PasswordCrypto.h"

#include <unistd.h>

#include <QButtonGroup>
#include <QTreeWidget>
#include <array>
#include <functional>
#include <regex>

using namespace loggertest;
namespace fs = std::filesystem;

namespace {

using Address = std::array<const char*, 4>;

// The page reads the records of working into its tree in OnSetActive() and writes the tree back in
// OnKillActive(), so a test checks working after leaving the page. Key pair and folder are shared
// by the tests of a suite, while page and settings are new for each test.
class DataTransferTest : public LoggerDialogTest {
protected:
    // Making keys is slow, so it happens once per suite. The process id in the folder name keeps
    // test programs running at the same time apart, and remove_all() clears what an earlier run
    // with the same id left behind. The outcome is kept in keysOk, and SetUp() turns it into a
    // failure.
    static void SetUpTestSuite()
    {
        keys = fs::temp_directory_path() / ("morvalink_dt_keys_" + std::to_string(::getpid()));
        fs::remove_all(keys);
        keysOk = HaveOpenSsl() && MakeKeyPair(keys / "k1024", 1024);
    }
    static void TearDownTestSuite() { fs::remove_all(keys); }
    void SetUp() override
    {
        ASSERT_TRUE(keysOk) << "openssl/xxd could not make test keys: run tools/install-deps.sh";
        LoggerDialogTest::SetUp();
        working.can[0].canCount = 0;
        SetKeyFileFolder((keys / "k1024").string());
        // The page gets a pointer to working, so this comes before OnSetActive(), which builds the
        // tree from it.
        page.SetTransferSettings(&working);
        page.OnSetActive();
    }
    void TearDown() override
    {
        // The key folder is a global setting that outlives the page. Some tests point it to a
        // folder that does not exist, so it is reset here.
        SetKeyFileFolder(std::string());
        LoggerDialogTest::TearDown();
    }

    static void Fill(CIpAddressCtrl* ctrl, const Address& a)
    {
        for (int i = 0; i < 4; ++i)
            ctrl->Field(i)->setText(QString::fromLatin1(a[static_cast<std::size_t>(i)]));
    }
    // The dialog runs inside OnAddAccessPoint(), so its answers are queued first. The lambda
    // copies the pointers, not the texts; string literals as arguments stay valid until it runs.
    void AddAccessPoint(const char* ssid, const char* key, const Address& ip)
    {
        dialogs.execScripts.push_back([=](QDialog& dlg) {
            auto& d = static_cast<CAccessPointDlg&>(dlg);
            d.SsidEdit()->setText(QString::fromLatin1(ssid));
            d.KeyEdit()->setText(QString::fromLatin1(key));
            Fill(d.AddressCtrl(), ip);
            d.accept();
        });
        page.OnAddAccessPoint();
    }
    // Adds to the access point selected in the tree, so call Select() first. User and folders are
    // fixed because the tests vary just the password and the address.
    void AddFileServer(const QString& password, const Address& ip = {"192", "168", "1", "5"})
    {
        dialogs.execScripts.push_back([=](QDialog& dlg) {
            auto& d = static_cast<CFileServerDlg&>(dlg);
            d.UserEdit()->setText(QStringLiteral("logger"));
            d.PasswordEdit()->setText(password);
            d.DataDirEdit()->setText(QStringLiteral("/srv/daten"));
            d.ConfigDirEdit()->setText(QStringLiteral("/srv/cfg"));
            Fill(d.AddressCtrl(), ip);
            d.accept();
        });
        page.OnAddFileServer();
    }
    void AddTimeServer(const Address& ip)
    {
        dialogs.execScripts.push_back([=](QDialog& dlg) {
            Fill(static_cast<CTimeServerDlg&>(dlg).AddressCtrl(), ip);
            dlg.accept();
        });
        page.OnAddTimeServer();
    }
    // Null is allowed and leaves the tree without a current item.
    void Select(QTreeWidgetItem* item)
    {
        page.Tree()->setCurrentItem(item);
        if (item != nullptr)
            item->setSelected(true);
    }
    // Top-level items are the access points, in the order of the records.
    QTreeWidgetItem* Root(int i) const { return page.Tree()->topLevelItem(i); }
    // The shown texts of the tree, depth first, indented by level.
    std::vector<std::string> Shown() const
    {
        std::vector<std::string> out;
        // A lambda cannot call itself by name, so it goes through a std::function captured by
        // reference. Two spaces per level: the user of a file server, two levels below its access
        // point, is indented by four.
        std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
            out.push_back(std::string(static_cast<std::size_t>(depth) * 2, ' ') + item->text(0).toStdString());
            for (int i = 0; i < item->childCount(); ++i)
                walk(item->child(i), depth + 1);
        };
        for (int i = 0; i < page.Tree()->topLevelItemCount(); ++i)
            walk(Root(i), 0);
        return out;
    }
    // The tests decrypt with this key what the page encrypted with public.key from the same
    // folder.
    std::string PrivateKey() const { return (keys / "k1024" / "pirvat.key").string(); }

    CVanDrelDataTransfer page;
    // Static because the suite set-up runs before any fixture object exists.
    static inline fs::path keys;
    static inline bool keysOk = false;
};

// Records as a loaded configuration holds them, with the traps of the old
// classification: a key containing "SSID:", a data folder containing "User:",
// an empty key, and a key already encrypted in the file.
LoggerSettings Stored()
{
    // Most texts carry their label, such as "SSID: ", inside the value, and the tree shows them
    // with it.
    LoggerSettings s;
    // Matches what QButtonGroup::checkedId() returns when no button is checked.
    s.defaultTransfer = -1;
    s.usbDataDir = "Data dir: D";
    VanDrelAccessPoint a;
    a.ssid = "SSID: Werk";
    a.key = "Key: abSSID:1";
    a.loggerIp = "Logger IP: 192.168.1.20";
    a.storedKey = "ABCDEF";
    a.storedKeyText = a.key;
    // The record lists the address first and the user and password last, while the tree shows user
    // and password first and the address at the end.
    a.fileServers.push_back(
        {"File server IP: 1.2.3.4", "Data dir: /User: x", "Cfg dir: c", "User: u", "Pass: 0A1B", ""});
    a.timeServers.push_back({"Time server IP: 5.6.7.8"});
    a.timeServers.push_back({"Time server IP: 9.9.9.9"});
    VanDrelAccessPoint b;
    b.ssid = "SSID: Halle";
    // Empty without even the "Key: " label, and it must come back that way.
    b.key = "";
    b.loggerIp = "Logger IP: 0.0.0.0";
    s.accessPoints = {a, b};
    return s;
}

TEST_F(DataTransferTest, LeavingTwiceWithoutChangesGivesIdenticalRecordsAndSecretsStayMasked)
{
    working = Stored();
    const LoggerSettings before = working;
    // The second round starts from what the first one wrote, so a change that creeps in on writing
    // back, such as a label added twice or a key encrypted again, would show up.
    for (int round = 0; round < 2; ++round) {
        page.OnSetActive();
        EXPECT_EQ(page.DefaultWay()->checkedId(), -1);
        ASSERT_TRUE(page.OnKillActive());
        EXPECT_EQ(working, before) << "round " << round;
    }
    // The masks are display only: the comparison above proves that the real key and password
    // survive the trip through the tree. The empty key gives an empty line, not a mask. "/User: x"
    // stays under its data folder although it contains another label.
    EXPECT_EQ(Shown(),
              (std::vector<std::string>{"Access point:", "  SSID: Werk", "  Key: ********", "  Logger IP: 192.168.1.20",
                                        "  File server:", "    User: u", "    Pass: ********", "    Data dir: /User: x",
                                        "    Cfg dir: c", "    File server IP: 1.2.3.4", "  Time server:",
                                        "    Time server IP: 5.6.7.8", "  Time server:", "    Time server IP: 9.9.9.9",
                                        "Access point:", "  SSID: Halle", "  ", "  Logger IP: 0.0.0.0"}));
}

TEST_F(DataTransferTest, BuiltEditedAndLeftTreeGivesTheGoldenFile)
{
    page.WlanCheck()->setChecked(true);
    page.UsbCheck()->setChecked(true);
    page.DisplayChoiceCheck()->setChecked(true);
    page.DefaultWay()->button(1)->setChecked(true);
    page.UsbDataDirEdit()->setText(QStringLiteral("/media/usb/daten"));
    page.UsbConfigDirEdit()->setText(QStringLiteral("/media/usb/cfg"));

    AddAccessPoint("Werk 3", "ab SSID:1", {"192", "168", "1", "20"});
    AddAccessPoint("Weg", "k", {"1", "1", "1", "1"});
    AddAccessPoint("Halle", "", {"10", "0", "0", "7"});
    // Servers are attached to the selected access point, so the selection decides where the next
    // two go.
    Select(Root(0));
    AddTimeServer({"", "", "", ""}); // blank: 0.0.0.0
    AddFileServer(QStringLiteral("pw"));
    Select(Root(1));
    AddTimeServer({"2", "2", "2", "2"});
    // Root(1) is still selected after its time server was added, so the whole access point goes
    // and not just the server.
    page.OnDeleteNode(); // "Weg" with its time server
    // Neither the adding nor the deleting asked or complained.
    EXPECT_TRUE(prompts.Boxes().empty());
    ASSERT_EQ(page.Tree()->topLevelItemCount(), 2);
    // The key is shown masked and left as typed.
    EXPECT_EQ(Root(0)->child(1)->text(0), QStringLiteral("Key: ********"));
    ASSERT_TRUE(page.OnKillActive());
    ASSERT_EQ(working.accessPoints[0].fileServers.size(), 1u);
    // The label is put in front of the typed key, and the "SSID:" inside the key does not confuse
    // the reading back.
    EXPECT_EQ(working.accessPoints[0].key, "Key: ab SSID:1");

    auto module = LoggerModule();
    module->Logger() = working;
    std::string cfg = BuildVanDrelConfig(*module);
    std::smatch m;
    // A 1024-bit key gives 128 bytes of ciphertext, which are 256 hex digits.
    ASSERT_TRUE(std::regex_search(cfg, m, std::regex("pw=([0-9A-F]{256})\r\n")));
    std::string plain;
    ASSERT_TRUE(DecryptWithPrivateKeyFile(PrivateKey(), m[1].str(), &plain));
    EXPECT_EQ(plain, "pw");
    // The key pair is new in each run, so the ciphertext cannot stand in the golden file and is
    // swapped for a fixed word. The match refers to the text of cfg and must not be used after
    // this change.
    cfg.replace(static_cast<std::size_t>(m.position(1)), 256, "<ciphertext>");
    EXPECT_EQ(cfg, ReadAll(TestData() + "/vandrel/accesspoints.cfg"));
}

TEST_F(DataTransferTest, ServersNeedAnAccessPointSelected)
{
    working = Stored();
    page.OnSetActive();
    // Children 0 to 2 are SSID, key and logger IP; the servers follow from 3 on.
    QTreeWidgetItem* fileServer = Root(0)->child(3);
    ASSERT_EQ(CVanDrelDataTransfer::NodeKindOf(fileServer), CVanDrelDataTransfer::kFileServer);
    // Nothing selected, a plain text node, and a server that itself belongs to an access point:
    // none of them counts as a selected access point. The cast gives the list one element type,
    // which a bare nullptr would prevent.
    for (QTreeWidgetItem* item : {static_cast<QTreeWidgetItem*>(nullptr), Root(0)->child(0), fileServer}) {
        // Selection and current item are separate in Qt; both are cleared so that nothing is left
        // from the previous round.
        page.Tree()->clearSelection();
        page.Tree()->setCurrentItem(nullptr);
        Select(item);
        prompts.Clear();
        page.OnAddFileServer();
        page.OnAddTimeServer();
        EXPECT_EQ(Texts(),
                  (std::vector<std::string>{
                      "Bitte w\xE4hlen sie einen Accesspoint aus zu dem der Dateiserver hinzugef\xFCgt werden kann.",
                      "Bitte w\xE4hlen sie einen Accesspoint aus zu dem der Zeitserver hinzugef\xFCgt werden kann."}));
    }
    // The refusal comes before a dialog is opened.
    EXPECT_TRUE(dialogs.execTitles.isEmpty());
    ASSERT_TRUE(page.OnKillActive());
    EXPECT_EQ(working, Stored());
}

TEST_F(DataTransferTest, OnlyAccessPointAndServerNodesAreDeletedWithTheirChildren)
{
    working = Stored();
    page.OnSetActive();
    Select(Root(0)->child(1)); // the key
    page.OnDeleteNode();
    ASSERT_EQ(Texts().size(), 1u);
    // rfind() with position 0 can match at the start only, so this tests for a prefix.
    EXPECT_EQ(Texts()[0].rfind("Bitte selektieren sie einen Knoten.", 0), 0u);
    // Child 3 is the file server, so the two time servers are children 4 and 5.
    Select(Root(0)->child(4)); // first time server
    page.OnDeleteNode();
    Select(Root(0));
    page.OnDeleteNode();
    ASSERT_TRUE(page.OnKillActive());
    ASSERT_EQ(working.accessPoints.size(), 1u);
    // The second access point moves up to index 0 with its contents unchanged.
    EXPECT_EQ(working.accessPoints[0], Stored().accessPoints[1]);
}

TEST_F(DataTransferTest, PasswordIsEncryptedAsWindows1252Bytes)
{
    AddAccessPoint("W", "k", {"1", "2", "3", "4"});
    Select(Root(0));
    // The two characters are E4 and 80 in Windows-1252. UTF-8 would give five bytes, and Latin-1
    // has no euro sign at all.
    AddFileServer(QStringLiteral("\u00e4\u20ac"));
    ASSERT_TRUE(prompts.Boxes().empty());
    ASSERT_TRUE(page.OnKillActive());
    const std::string& pass = working.accessPoints[0].fileServers.at(0).password;
    ASSERT_EQ(pass.rfind("Pass: ", 0), 0u);
    std::string plain;
    // Skips the six characters of "Pass: " and leaves the hex digits.
    ASSERT_TRUE(DecryptWithPrivateKeyFile(PrivateKey(), pass.substr(6), &plain));
    EXPECT_EQ(plain, "\xE4\x80");
}

// Refused inputs: each gives its message, adds no node and changes no record.
struct BadInput {
    // Becomes part of the test name, so it may hold letters, digits and underscores only.
    const char* name;
    QString password;
    Address address;
    const char* keyFolder; // null: the test keys
    const char* message;   // start of the message
};

// The parameter comes in through WithParamInterface because the fixture already derives from the
// test base class. As a suite of its own it makes its keys anew.
class DataTransferBadInputTest : public DataTransferTest, public ::testing::WithParamInterface<BadInput> {};

// Each case has one fault and is otherwise valid, so the message can be traced to it. The 87
// letters are 87 bytes in Windows-1252, which is too long although a 1024-bit key has 128 bytes.
// U+2713 has no place in that character set, and 999 does not fit an address field.
INSTANTIATE_TEST_SUITE_P(
    Inputs, DataTransferBadInputTest,
    ::testing::Values(
        BadInput{"password_87_bytes",
                 QString(87, QLatin1Char('a')),
                 {"1", "2", "3", "4"},
                 nullptr,
                 "Das Passwort kann nicht verschl\xFCsselt werden.\nDer Text ist zu lang f\xFCr den Schl\xFCssel"},
        BadInput{"password_outside_cp1252",
                 QStringLiteral("ab\u2713"),
                 {"1", "2", "3", "4"},
                 nullptr,
                 "Das Passwort enth\xE4lt ein Zeichen (U+2713), das der Zeichensatz Windows-1252 nicht kennt."},
        BadInput{"address_field_999",
                 QStringLiteral("pw"),
                 {"1", "999", "3", "4"},
                 nullptr,
                 "Geben Sie bitte eine ganze Zahl zwischen 0 und 255 ein."},
        BadInput{"missing_key_file",
                 QStringLiteral("pw"),
                 {"1", "2", "3", "4"},
                 "/nonexistent/keys",
                 "Das Passwort kann nicht verschl\xFCsselt werden.\nDie Schl\xFCsseldatei "
                 "\"/nonexistent/keys/public.key\" kann nicht gelesen werden: der Ordner /nonexistent existiert "
                 "nicht.\nDer Dateiserver wurde nicht "
                 "hinzugef\xFCgt."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(DataTransferBadInputTest, GivesAMessageAndNoNode)
{
    const BadInput& c = GetParam();
    working = Stored();
    page.OnSetActive();
    // Replaces the folder set in SetUp(); TearDown() resets it.
    if (c.keyFolder != nullptr)
        SetKeyFileFolder(c.keyFolder);
    Select(Root(1));
    AddFileServer(c.password, c.address);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0].rfind(c.message, 0), 0u) << Texts()[0];
    // Root(1) is "Halle", which has no servers: SSID, key and logger IP make three, and a fourth
    // child would be the refused server.
    EXPECT_EQ(Root(1)->childCount(), 3);
    ASSERT_TRUE(page.OnKillActive());
    EXPECT_EQ(working, Stored());
}

} // namespace

namespace {

// Without public.key the box names the file once, with a warning icon.
TEST_F(DataTransferTest, NoKeyBoxNamesTheKeyFileOnce)
{
    working = Stored();
    page.OnSetActive();
    SetKeyFileFolder("/nonexistent/keys");
    Select(Root(1));
    AddFileServer(QStringLiteral("pw"), {"1", "2", "3", "4"});
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    const std::string text = prompts.Boxes()[0].text;
    EXPECT_NE(text.find("\"/nonexistent/keys/public.key\""), std::string::npos) << text;
    int named = 0;
    // Searching on from one past the last hit counts each mention, including the one in the full
    // path checked above.
    for (std::size_t at = text.find("public.key"); at != std::string::npos; at = text.find("public.key", at + 1))
        ++named;
    EXPECT_EQ(named, 1) << text;
    // The icon of a message box sits in bits 4 to 7 of its type; the mask drops the button flags.
    EXPECT_EQ(prompts.Boxes()[0].type & 0xF0u, static_cast<unsigned>(platform::MB_ICONWARNING));
}

// A refused password (here: no public.key) opens the dialog again with every
// field as typed; with the key in place the same input is taken.
TEST_F(DataTransferTest, RefusedServerDialogKeepsWhatWasTyped)
{
    working = Stored();
    page.OnSetActive();
    SetKeyFileFolder("/nonexistent/keys");
    Select(Root(1));
    QStringList seen;
    dialogs.execScripts.push_back([](QDialog& dlg) {
        auto& d = static_cast<CFileServerDlg&>(dlg);
        d.UserEdit()->setText(QStringLiteral("logger"));
        d.PasswordEdit()->setText(QStringLiteral("geheim"));
        d.DataDirEdit()->setText(QStringLiteral("/srv/daten"));
        d.ConfigDirEdit()->setText(QStringLiteral("/srv/cfg"));
        Fill(d.AddressCtrl(), {"10", "0", "0", "7"});
        d.accept();
    });
    // This script answers the dialog when it opens the second time. It reads the fields before
    // touching anything, sets the good key folder and accepts the input as it stands. Capturing by
    // reference works because both scripts run inside OnAddFileServer(), while seen still exists.
    dialogs.execScripts.push_back([&](QDialog& dlg) {
        auto& d = static_cast<CFileServerDlg&>(dlg);
        seen << d.UserEdit()->text() << d.PasswordEdit()->text() << d.DataDirEdit()->text()
             << d.ConfigDirEdit()->text();
        for (int i = 0; i < 4; ++i)
            seen << d.AddressCtrl()->Field(i)->text();
        SetKeyFileFolder((keys / "k1024").string());
        d.accept();
    });
    page.OnAddFileServer();
    // The one message belongs to the first attempt; the second added none.
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0].rfind("Das Passwort kann nicht verschl\xFCsselt werden.", 0), 0u) << Texts()[0];
    EXPECT_EQ(seen, (QStringList{QStringLiteral("logger"), QStringLiteral("geheim"), QStringLiteral("/srv/daten"),
                                 QStringLiteral("/srv/cfg"), QStringLiteral("10"), QStringLiteral("0"),
                                 QStringLiteral("0"), QStringLiteral("7")}));
    // The new server is the fourth child, after SSID, key and logger IP. The refused first attempt
    // left no node behind.
    ASSERT_EQ(Root(1)->childCount(), 4);
    EXPECT_EQ(CVanDrelDataTransfer::NodeKindOf(Root(1)->child(3)), CVanDrelDataTransfer::kFileServer);
}

} // namespace
