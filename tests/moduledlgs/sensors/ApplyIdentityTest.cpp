// "Einstellungen übernehmen" without an edit leaves the module record as it
// was, and one edit changes only its own channel: every module of the demo
// and test set-ups, opened through the dialog dispatch as the channel-settings
// button does, with every grid its dialog shows.
#include <QPushButton>
#include <QRegularExpression>
#include <algorithm>
#include <map>
#include <set>
#include <typeinfo>

#include "app/AppTestSupport.h"
#include "app/KonfigViewForm.h"
#include "app/TAV_KonfigDoc.h"
#include "common/TestPaths.h"
#include "common/TestWorld.h"
#include "grid/GridCell.h"
#include "grid/GridEdits.h"
#include "model/Configuration.h"
#include "model/IniDocument.h"
#include "model/Module.h"
#include "model/ModuleKinds.h"
#include "moduledlgs/ModuleDlgDispatch.h"
#include "moduledlgs/ModuleDlgViewTest.h"
#include "modulegrids/GridColumnSpec.h"
#include "modulegrids/ModuleGrid.h"
#include "modulegrids/ModuleGridTestSupport.h"
#include "platform/qt/QtText.h"

namespace {

using Keys = std::map<std::string, std::string>;

// "KEY = value" lines of a text into a map.
Keys ParseKeys(const std::string& text)
{
    Keys keys;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t eq = line.find(" = ");
        if (eq != std::string::npos)
            keys.emplace(line.substr(0, eq), line.substr(eq + 3));
    }
    return keys;
}

// Keys of a module's section as the program writes it.
Keys SectionKeys(const CModule& m)
{
    IniCreate();
    m.WriteSection("S");
    const std::string text = IniDocument()->ToText();
    IniFree();
    return ParseKeys(text);
}

struct Record {
    Keys keys;
    std::vector<uint8_t> bytes; // header and all 32 channel records

    explicit Record(const CModule& m) : keys(SectionKeys(m))
    {
        const uint8_t* h = m.Header().Data();
        bytes.assign(h, h + CModuleHeader::kSize);
        const uint8_t* c = m.ChannelTable().RecordData();
        bytes.insert(bytes.end(), c, c + CModuleChannel::kSize * CModuleChannelTable::kChannels);
    }
    struct Change {
        std::string key, before, after;
    };
    std::vector<Change> Changed(const Record& after) const
    {
        std::vector<Change> out;
        for (const auto& [key, value] : keys) {
            auto it = after.keys.find(key);
            const std::string now = it == after.keys.end() ? "<none>" : it->second;
            if (now != value)
                out.push_back({key, value, now});
        }
        for (const auto& [key, value] : after.keys)
            if (keys.count(key) == 0)
                out.push_back({key, "<none>", value});
        return out;
    }
};

std::string Text(const Record::Change& c)
{
    return c.key + ": " + c.before + " -> " + c.after;
}

// Key without its channel number ("RANGE_" of "RANGE_12") and that number (0: none).
std::pair<std::string, int> SplitKey(const std::string& key)
{
    size_t digits = key.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(key[digits - 1])))
        --digits;
    if (digits == key.size() || digits == 0 || key[digits - 1] != '_')
        return {key, 0};
    return {key.substr(0, digits), std::stoi(key.substr(digits))};
}

// What the section reader puts into a channel whose key the file lacks: such
// a value was never set, and the dialog shows the entry it stands nearest to.
bool IsReaderDefault(const std::string& prefix, const std::string& value)
{
    static const std::map<std::string, std::string> kDefaults = {
        {"KANALNAME_", "can't read INI"},
        {"IDENTIFIER_", "1001"},
        {"BITOFFSET_", "0"},
        {"RANGE_", "1"},
        {"SAMPL_", "1"},
        {"TCK_TYPE_", "1"},
        {"SENSPOWER_", "1"},
        {"OUT_", "2"},
        {"EINHEIT_", "can't read INI"},
        {"OFFSET_", "0"},
        {"SKALIERUNG_", "0"},
        {"AUTO_ZERO_MANUEL_", "1"},
        {"CHANNEL_TYPE_", "<none>"},
    };
    auto it = kDefaults.find(prefix);
    return it != kDefaults.end() && it->second == value;
}

// One edit of a cell as a user makes it: another list entry, the check box
// flipped, a new name or comment, a number changed. Empty: the cell takes none.
QString EditedText(CModuleGrid& grid, int32_t col, int32_t row)
{
    CGridCell cell;
    grid.ReadCellForDisplay(col, row, &cell);
    QString text;
    grid.GetCellText(col, row, &text);
    if (grid.GetColumnWidth(col) == 0 ||
        (cell.IsPropertySet(GCP_BACKCOLOR) && cell.GetBackColor() == kDisabledCellColor))
        return {}; // hidden or switched off: the user cannot edit it
    if (cell.GetCellType() == GridColumnSpec::kDropList) {
        // Chosen from the list, also where no text may be typed.
        const QString* label = cell.GetLabelPtr();
        for (const QString& entry : label ? label->split(QLatin1Char('\n')) : QStringList())
            if (!entry.isEmpty() && entry != text)
                return entry;
        return {};
    }
    if (cell.GetReadOnly() != 0)
        return {};
    if (cell.GetCellType() == GridColumnSpec::kCheckBox)
        return text == QStringLiteral("1") ? QStringLiteral("0") : QStringLiteral("1");
    if (grid.GetColumnKind(col) == CModuleGrid::kName)
        return QStringLiteral("Neu_%1").arg(col);
    if (grid.GetColumnKind(col) == CModuleGrid::kComment)
        return QStringLiteral("Notiz");
    bool whole = false;
    const int value = text.toInt(&whole);
    if (whole)
        return QString::number(value + 1);
    bool number = false;
    const double d = text.toDouble(&number);
    if (number)
        return QString::number(d * 2 + 1, 'g', 10);
    // A number with decorations ("+-10mV", "2Hz"): the number raised by ten.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\\d+")).match(text);
    if (m.hasMatch())
        return text.left(m.capturedStart()) + QString::number(m.captured().toInt() + 10) + text.mid(m.capturedEnd());
    return text.isEmpty() ? QString() : text + QLatin1Char('1');
}

// Columns that store outside the channel record (the parameter set of a
// second-family module) or, by design, into more channels than their row's.
struct ColumnRule {
    const char* grid;
    int32_t col;
    bool outsideRecord;
    bool inputsFollow; // the digital inputs share row 0's identifier and bits
};
constexpr ColumnRule kColumnRules[] = {
    {"CExtCounterGrid", 9, true, false},  {"CExtCounterGrid", 10, true, false}, {"CExtCounterGrid", 11, true, false},
    {"CExtCounterGrid", 12, true, false}, {"CExtCounterGrid", 13, true, false}, {"CAnalogGrid", 12, true, false},
    {"CDigitalInGrid", 4, false, true},   {"CDigitalInGrid", 5, false, true},
};
const ColumnRule* RuleOf(const std::string& grid, int32_t col)
{
    for (const ColumnRule& r : kColumnRules)
        if (grid.find(r.grid) != std::string::npos && col == r.col)
            return &r;
    return nullptr;
}

// A number cell shows the value of its expression at the first end of the
// edit and takes it at the second.
bool EndNumericEdit(CModuleGrid& grid, int32_t col)
{
    auto* edit = dynamic_cast<CGridEditBase*>(grid.GetActiveEdit());
    return grid.IsNumericCell(col, 0) && grid.IsEditing() && edit != nullptr &&
           grid.FinishCellEdit(edit->EditText(), 0, 0, col, 0) != 0;
}

// A cell that takes digits only ("+-20mV" is typed as "20").
bool EditDigitsOnly(CModuleGrid& grid, int32_t col, const QString& text)
{
    if (grid.IsEditing())
        grid.CancelCellEdit();
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\\d+")).match(text);
    return m.hasMatch() && m.captured() != text && EditCell(&grid, col, 0, m.captured()) != 0;
}

// The set-ups under tests/data that hold modules with dialogs (the demos
// written by the program, the others by hand); "config/modules.vdr" holds
// module sections only, "precision.vdr" offsets and scalings of more than six
// digits in every grid that shows them.
const char* const kSetUps[] = {
    "demo.vdr",
    "moduledlgs/demo.vdr",
    "sparse_fixture.vdr",
    "moduledlgs/sparse_fixture.vdr",
    "moduledlgs/xcp_analog.vdr",
    "moduledlgs/precision.vdr",
    "config/modules.vdr",
    "calibration/bench.vdr",
    "calibration/dms.vdr",
    "calibration/pt100_sensor.vdr",
    "calibration/universal_bench.vdr",
    "service/service.vdr",
    "app/two.vdr",
    "shelldlg/commands.vdr",
};

class ApplyIdentityTest : public AppTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        CTAV_KonfigView::ParseCommandLineAgain();
        QDir().mkpath(Path("cfg"));
        QFile in(TestDataQ("/") + QString::fromUtf8(GetParam()));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray text = in.readAll();
        if (!text.startsWith("[TAV_KONF]"))
            text.prepend("[TAV_KONF]\r\nCCP_VERSION = 201\r\n\r\n");
        original = text.toStdString();
        QFile out(Path("cfg/setup.vdr"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
        out.close();
        AppStartOptions options = Options();
        options.arguments << QStringLiteral("-i") << Path("cfg/setup.vdr");
        options.createView = [this](CTAV_KonfigApp& a) -> IKonfigView* {
            view = new CTAV_KonfigView(a);
            return view;
        };
        Start(std::move(options));
        ASSERT_NE(g_pConfiguration, nullptr);
        ASSERT_GT(g_pConfiguration->GetModuleCount(), 0);
        prompts.Clear();
    }

    static QPushButton* ApplyButton(QDialog& d)
    {
        for (QPushButton* b : d.findChildren<QPushButton*>())
            if (b->text().startsWith(QStringLiteral("Einstellungen ")) &&
                b->text().endsWith(QStringLiteral("bernehmen")))
                return b;
        return nullptr;
    }
    static std::vector<CModuleGrid*> Grids(QDialog& d)
    {
        std::vector<CModuleGrid*> grids;
        for (CModuleGrid* g : d.findChildren<CModuleGrid*>())
            grids.push_back(g);
        return grids;
    }
    // Opens the module's dialogs through the dispatch, running `script` in each.
    int Open(int index, const std::function<void(QDialog&)>& script)
    {
        // The dialogs work on the module selected in the list, as after a click on its row.
        view->Grid()->MoveToRow(view->Grid()->ModuleToRow(index));
        const size_t rows = MatchModuleDialogs(g_pConfiguration->GetModule(index)->GetDesignation()).size();
        for (size_t i = 0; i < rows; ++i)
            dialogs.execScripts.push_back(script);
        const int before = dialogs.execTitles.size();
        OpenModuleSettingsFor(index);
        dialogs.execScripts.clear();
        return dialogs.execTitles.size() - before;
    }
    static bool HasGrids(const CModule& m)
    {
        return !MatchModuleDialogs(m.GetDesignation()).empty() && m.GetDesignation() != "VanDrel";
    }
    // Presses "Einstellungen übernehmen" after `edit`; false when the dialog stayed open.
    bool Apply(int index, const std::function<void(QDialog&)>& edit = {})
    {
        bool applied = false;
        Open(index, [&](QDialog& d) {
            QPushButton* apply = ApplyButton(d);
            ASSERT_NE(apply, nullptr) << d.metaObject()->className();
            if (edit)
                edit(d);
            prompts.Clear();
            apply->click();
            for (const auto& b : prompts.Boxes())
                ADD_FAILURE() << d.metaObject()->className() << " says: " << b.text;
            applied = d.result() == QDialog::Accepted;
        });
        return applied;
    }
    // The keys of the set-up's section of a module (found by serial text and designation).
    Keys FileKeys(const CModule& m) const
    {
        size_t start = 0;
        while (start < original.size()) {
            size_t next = original.find("\n[", start + 1);
            const Keys keys = ParseKeys(original.substr(start, next == std::string::npos ? next : next - start));
            auto serial = keys.find("MODUL_VERSIONSNUMMER");
            auto name = keys.find("MODUL_NAME");
            if (serial != keys.end() && name != keys.end() && serial->second == m.GetSerialNumberText() &&
                name->second == m.GetDesignation())
                return keys;
            if (next == std::string::npos)
                break;
            start = next + 1;
        }
        ADD_FAILURE() << "no section of " << m.GetSerialNumberText();
        return {};
    }
    // Hand-written set-ups hold names the name check refuses ("can't read INI", blanks).
    static void MakeNamesValid(QDialog& d, int index)
    {
        int g = 0;
        for (CModuleGrid* grid : Grids(d)) {
            ++g;
            for (int32_t col = 0; col < grid->GetColumnCount(); ++col) {
                if (grid->GetColumnKind(col) != CModuleGrid::kName)
                    continue;
                for (int32_t row = 0; row < grid->GetRowCount(); ++row) {
                    QString text;
                    grid->GetCellText(col, row, &text);
                    bool valid = !text.isEmpty() && !text.front().isDigit();
                    for (QChar c : text)
                        valid = valid && c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('_'));
                    if (!valid)
                        grid->SetCellText(col, row, QStringLiteral("M%1_G%2_K%3").arg(index).arg(g).arg(row + 1));
                }
            }
        }
    }

    // Applies every module once as it stands (names made valid), saves the
    // set-up and opens what the program wrote.
    void WriteAndReopen()
    {
        for (int i = 0; i < g_pConfiguration->GetModuleCount(); ++i) {
            if (HasGrids(*g_pConfiguration->GetModule(i))) {
                EXPECT_TRUE(Apply(i, [&](QDialog& d) { MakeNamesValid(d, i); }));
            }
        }
        ASSERT_TRUE(theApp->GetDocument()->OnSaveDocument(Path("cfg/written.vdr")));
        ASSERT_TRUE(theApp->GetDocument()->OpenDocumentFile(Path("cfg/written.vdr")));
        prompts.Clear();
    }

    // Bus exchanges (the module check before a dialog opens, the read) wait
    // in program time: installed before the program starts, removed after it ended.
    moduledlgs_test::ProgramThreadClock clock;
    platform::ScopedClock scopedClock{clock};
    std::string original;
    CTAV_KonfigView* view = nullptr;
};

} // namespace

TEST_P(ApplyIdentityTest, ApplyWithoutAnEditKeepsEveryValueTheFileHolds)
{
    // First apply of the hand-written set-up: every value the file holds
    // comes back; a channel key the file lacks (the reader's placeholder)
    // takes what the dialog shows. Names the check refuses are made valid.
    int opened = 0;
    for (int i = 0; i < g_pConfiguration->GetModuleCount(); ++i) {
        const CModule& m = *g_pConfiguration->GetModule(i);
        if (!HasGrids(m))
            continue;
        SCOPED_TRACE(m.GetDesignation() + " " + m.GetSerialNumberText());
        const Record before(m);
        const Keys file = FileKeys(m);
        EXPECT_TRUE(Apply(i, [&](QDialog& d) { MakeNamesValid(d, i); }));
        ++opened;
        for (const Record::Change& c : before.Changed(Record(*g_pConfiguration->GetModule(i)))) {
            const std::string prefix = SplitKey(c.key).first;
            if (prefix == "KANALNAME_" || prefix == "COMMENT_")
                continue; // made valid above
            if (file.count(c.key) == 0 || IsReaderDefault(prefix, c.before))
                continue;
            // A plain analog module's grid shows every channel's sensor offset
            // and factor, neutral ones too, and the apply keeps them as the
            // channel's: a file that left them off gets them.
            if (prefix == "EXTENDED_PARAMETERS_ACTIVATED_" && m.IsCcpAnalogPlain() && c.before == "0" && c.after == "1")
                continue;
            ADD_FAILURE() << Text(c);
        }
    }
    EXPECT_GT(opened, 0);

    // Saved by the program and opened again, every apply is the identity.
    ASSERT_TRUE(theApp->GetDocument()->OnSaveDocument(Path("cfg/written.vdr")));
    ASSERT_TRUE(theApp->GetDocument()->OpenDocumentFile(Path("cfg/written.vdr")));
    for (int i = 0; i < g_pConfiguration->GetModuleCount(); ++i) {
        const CModule& m = *g_pConfiguration->GetModule(i);
        if (!HasGrids(m))
            continue;
        SCOPED_TRACE(m.GetDesignation() + " " + m.GetSerialNumberText() + " (written by the program)");
        const Record before(m);
        EXPECT_TRUE(Apply(i));
        const Record after(*g_pConfiguration->GetModule(i));
        for (const Record::Change& c : before.Changed(after))
            ADD_FAILURE() << Text(c);
        EXPECT_TRUE(before.bytes == after.bytes) << "record bytes changed";
    }
}

// Every editable column of every grid, edited once in row 0 of a module of
// each kind, changes that one channel of the record and nothing else.
class EditOneColumnTest : public ApplyIdentityTest {};

TEST_P(EditOneColumnTest, OneEditChangesOnlyItsChannel)
{
    WriteAndReopen();
    std::set<std::string> kinds;
    int edits = 0;
    for (int i = 0; i < g_pConfiguration->GetModuleCount(); ++i) {
        const CModule& m = *g_pConfiguration->GetModule(i);
        if (!HasGrids(m) || !kinds.insert(m.GetDesignation()).second)
            continue;
        // The grids and their columns, from a look into the dialog.
        std::vector<int32_t> columns;
        Open(i, [&](QDialog& d) {
            for (CModuleGrid* g : Grids(d))
                columns.push_back(g->GetColumnCount());
        });
        for (size_t g = 0; g < columns.size(); ++g) {
            for (int32_t col = 0; col < columns[g]; ++col) {
                std::string what, gridClass;
                bool edited = false;
                const Record before(*g_pConfiguration->GetModule(i));
                Open(i, [&](QDialog& d) {
                    CModuleGrid& grid = *Grids(d).at(g);
                    gridClass = typeid(grid).name();
                    what = std::string(typeid(grid).name()) + " column " + std::to_string(col) + " \"" +
                           platform::FromQString(CellTextOf(&grid, col, -1)) + "\"";
                    const QString text = EditedText(grid, col, 0);
                    if (text.isEmpty())
                        return;
                    CGridCell cell;
                    grid.ReadCellForDisplay(col, 0, &cell);
                    if (cell.GetCellType() == GridColumnSpec::kCheckBox ||
                        cell.GetCellType() == GridColumnSpec::kDropList)
                        grid.SetCellText(col, 0, text);
                    else if (EditCell(&grid, col, 0, text) == 0 && !EndNumericEdit(grid, col) &&
                             !EditDigitsOnly(grid, col, text))
                        return; // the grid refuses it: nothing to apply
                    if (grid.IsEditing())
                        grid.CancelCellEdit();
                    what += " -> \"" + platform::FromQString(text) + "\"";
                    edited = true;
                    prompts.Clear();
                    ApplyButton(d)->click();
                    for (const auto& b : prompts.Boxes())
                        ADD_FAILURE() << what << " says: " << b.text;
                });
                if (!edited)
                    continue;
                ++edits;
                const std::vector<Record::Change> changes = before.Changed(Record(*g_pConfiguration->GetModule(i)));
                std::set<int> channels;
                for (const Record::Change& c : changes)
                    channels.insert(SplitKey(c.key).second);
                std::string list;
                for (const Record::Change& c : changes)
                    list += "\n  " + Text(c);
                const ColumnRule* rule = RuleOf(gridClass, col);
                if (rule == nullptr || !rule->outsideRecord) {
                    EXPECT_FALSE(changes.empty()) << m.GetDesignation() << " " << what << ": the apply lost the edit";
                }
                if (rule != nullptr && rule->inputsFollow) {
                    EXPECT_EQ(channels, std::set<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}))
                        << what << list;
                } else {
                    EXPECT_LE(channels.size(), 1u) << m.GetDesignation() << " " << what << list;
                }
            }
        }
    }
    EXPECT_GT(edits, 0);
}

// "moduledlgs/demo.vdr" -> "moduledlgs_demo_vdr", for the test names.
static std::string SetUpName(const ::testing::TestParamInfo<const char*>& info)
{
    std::string name = info.param;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(SetUps, EditOneColumnTest,
                         ::testing::Values("moduledlgs/demo.vdr", "moduledlgs/xcp_analog.vdr", "calibration/bench.vdr"),
                         SetUpName);

// The set-up's modules simulated on the bus: after opening, after
// "Einstellungen übernehmen" on every module without an edit and after
// "Lesen" of the mixed module, the program saves the same DBC file, and every
// module the same keys (a mixed module's counters in channels 5-8 are
// counters from the start). Values the dialogs cannot show that stand where
// the reader would put its placeholder are left aside as in the first apply
// above; channel types never: they decide the DBC signals.
class ApplyIdentityFilesTest : public ApplyIdentityTest {
protected:
    void SetUp() override
    {
        const std::string value = "vectorxl:sim=" + TestData("/") + GetParam();
        candrv::StandInSetup setup = candrv::ParseCanEnvironment(value.c_str());
        ASSERT_EQ(setup.error, "");
        candrv::SetStandInSetup(setup);
        ASSERT_EQ(sim::AttachSimulatedModulesFromEnvironment(), "");
        ApplyIdentityTest::SetUp();
    }
    void TearDown() override
    {
        ApplyIdentityTest::TearDown();
        ResetTestWorld();
    }
    struct Saved {
        std::vector<Keys> modules;
        QByteArray dbc;
    };
    Saved Save()
    {
        EXPECT_TRUE(theApp->GetDocument()->OnSaveDocument(Path("cfg/out.vdr")));
        Saved saved;
        for (int i = 0; i < g_pConfiguration->GetModuleCount(); ++i)
            saved.modules.push_back(SectionKeys(*g_pConfiguration->GetModule(i)));
        QFile dbc(Path("cfg/out.dbc"));
        EXPECT_TRUE(dbc.open(QIODevice::ReadOnly));
        saved.dbc = dbc.readAll();
        return saved;
    }
    // The first lines that differ, for the failure message.
    static std::string Differences(const QByteArray& a, const QByteArray& b)
    {
        const QList<QByteArray> la = a.split('\n'), lb = b.split('\n');
        std::string out;
        int shown = 0;
        for (qsizetype i = 0; i < std::max(la.size(), lb.size()) && shown < 12; ++i) {
            const QByteArray x = i < la.size() ? la[i] : QByteArray("<none>");
            const QByteArray y = i < lb.size() ? lb[i] : QByteArray("<none>");
            if (x == y)
                continue;
            out += "\n  line " + std::to_string(i + 1) + ": " + x.trimmed().toStdString() + " -> " +
                   y.trimmed().toStdString();
            ++shown;
        }
        return out;
    }
    void ExpectSame(const Saved& before, const Saved& after, const char* step)
    {
        EXPECT_TRUE(before.dbc == after.dbc) << step << ", .dbc:" << Differences(before.dbc, after.dbc);
        ASSERT_EQ(before.modules.size(), after.modules.size());
        for (size_t i = 0; i < before.modules.size(); ++i) {
            for (const auto& [key, value] : before.modules[i]) {
                auto it = after.modules[i].find(key);
                const std::string now = it == after.modules[i].end() ? "<none>" : it->second;
                const std::string prefix = SplitKey(key).first;
                if (now != value && (prefix == "CHANNEL_TYPE_" || !IsReaderDefault(prefix, value)))
                    ADD_FAILURE() << step << ", module " << i << ": " << key << ": " << value << " -> " << now;
            }
            for (const auto& [key, value] : after.modules[i])
                if (before.modules[i].count(key) == 0)
                    ADD_FAILURE() << step << ", module " << i << ": " << key << ": <none> -> " << value;
        }
    }
};

TEST_P(ApplyIdentityFilesTest, OpenApplyAndReadSaveTheSameFiles)
{
    const Saved opened = Save();
    EXPECT_FALSE(opened.dbc.isEmpty());
    for (int i = 0; i < g_pConfiguration->GetModuleCount(); ++i) {
        if (HasGrids(*g_pConfiguration->GetModule(i))) {
            SCOPED_TRACE(g_pConfiguration->GetModule(i)->GetDesignation());
            EXPECT_TRUE(Apply(i));
        }
    }
    ExpectSame(opened, Save(), "after the apply");
    int read = 0;
    for (int i = 0; i < g_pConfiguration->GetModuleCount(); ++i) {
        if (!BehavesLike(g_pConfiguration->GetModule(i)->GetDesignation(), ModuleKind::Mixed, KindAspect::Capabilities))
            continue;
        view->Grid()->MoveToRow(view->Grid()->ModuleToRow(i));
        prompts.Clear();
        view->OnRead();
        for (const auto& b : prompts.Boxes())
            ADD_FAILURE() << "the read says: " << b.text;
        ++read;
    }
    ExpectSame(opened, Save(), "after the read");
    EXPECT_EQ(read, std::string(GetParam()) == "moduledlgs/demo.vdr" ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(ProgramWritten, ApplyIdentityFilesTest, ::testing::Values("demo.vdr", "moduledlgs/demo.vdr"),
                         SetUpName);

INSTANTIATE_TEST_SUITE_P(SetUps, ApplyIdentityTest, ::testing::ValuesIn(kSetUps), SetUpName);
