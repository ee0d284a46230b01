#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <cstdlib>

#include "PlanTestSupport.h"
#include "common/Users.h"
#include "model/TypedDesignation.h"
#include "planimport/PlanImport.h"

namespace {

struct CellCase {
    int row;
    int col;
    std::string text;
};

void ExpectCells(const std::vector<PlanRow>& rows, const std::vector<CellCase>& cases)
{
    for (const CellCase& c : cases) {
        ASSERT_LT(static_cast<size_t>(c.row), rows.size());
        EXPECT_EQ(rows[static_cast<size_t>(c.row)].cells[static_cast<size_t>(c.col)], c.text)
            << "row " << c.row << " column " << c.col;
    }
}

using PlanImportTest = PlanFixture;

TEST_F(PlanImportTest, FieldsEndLikeWithCarriageReturnLineFeed)
{
    CPlanImport import;
    const std::string mpc = Write("f.mpc", "<filecfg> Separator1=; </filecfg>");
    ASSERT_EQ(import.ReadFilterConfig(mpc), 0);
    struct Case {
        std::string row;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {"A;B;C", {"A", "B", "C"}},
        {"A;B;C\r", {"A", "B", "C"}},
        {"A;B;", {"A", "B", ""}},
        {"A;B;\r", {"A", "B", ""}},
        {"", {""}},
        {"A\tB\r", {"A", "B"}},
        {";;", {"", "", ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(import.SplitFields(c.row), c.fields) << c.row;
    // A field keeps its first 998 characters.
    EXPECT_EQ(import.SplitFields(std::string(1200, 'x'))[0].size(), 998u);
}

TEST_F(PlanImportTest, ReadsAPlanThroughItsFilterFile)
{
    CPlanImport import;
    ASSERT_TRUE(import.Run(PlanData("basic.txt"), PlanData("basic.mpc")));
    EXPECT_TRUE(import.WasReadDirectly());
    EXPECT_FALSE(import.IsFirstUserVariant());
    EXPECT_TRUE(import.IsIdentifierHex());
    EXPECT_TRUE(import.HasSelectionColumn());
    EXPECT_EQ(import.GetUserIdText(), "Olmo1");
    const auto& rows = import.GetRows();
    // The header row is skipped (StartRow 2), reading stops at "ENDE".
    ASSERT_EQ(rows.size(), 3u);
    ExpectCells(rows, {
                          {0, kPlanOn, "1"},
                          {0, kPlanName, "Druck1"},
                          {0, kPlanComment, "vorne links"},
                          {0, kPlanIdentifier, "1F4"},
                          {0, kPlanBitOffset, "16"},
                          {0, kPlanRange, "+-5V"},
                          {0, kPlanSampleRate, "10Hz"},
                          {0, kPlanSensorSupply, "12V"},
                          {0, kPlanUnit, "bar"},
                          {0, kPlanOffset, "0.5"},
                          {0, kPlanScale, "1.5"},
                          {0, kPlanType, "Quvena8"},
                          {0, kPlanModule, "Quvena8_1234"},
                          {0, kPlanNumber, "1"},
                          // Switched off; bit offset truncated; the range picked by
                          // value with the row's type, read after it;
                          // sample-rate default; supply 0 is off; scale default.
                          {1, kPlanOn, "0"},
                          {1, kPlanBitOffset, "16"},
                          {1, kPlanRange, "+-20V"},
                          {1, kPlanSampleRate, "100Hz"},
                          {1, kPlanSensorSupply, "AUS"},
                          {1, kPlanOffset, "-1"},
                          {1, kPlanScale, "2"},
                          {1, kPlanModule, "Quvena8_1234"},
                          // A range text of the filter file with the supply default;
                          // bit offset 8 is none; 1000 Hz.
                          {2, kPlanRange, "+-25mV"},
                          {2, kPlanSensorSupply, "8V"},
                          {2, kPlanBitOffset, ""},
                          {2, kPlanSampleRate, "1000Hz"},
                          {2, kPlanModule, "Quvena4HT_77"},
                          {2, kPlanComment, ""},
                      });
    EXPECT_EQ(rows[1].rangeChoices, "+-25mV\n+-100mV\n+-500mV\n+-1V\n+-5V\n+-10V\n+-20V\n+-60V\n");
    EXPECT_EQ(rows[0].rangeChoices, "");
    for (const PlanRow& r : rows)
        EXPECT_EQ(r.kind, PlanRowKind::Choice);
}

// The plan for the big demo and a few more rows, read through the shipped
// filter file in its own column order, with the type column first and with
// every column reversed: each layout gives the same rows. A range field is
// read with the row's own type wherever the type column stands; a text the
// filter file does not map stays as the plan wrote it (the apply takes or
// refuses it by that text); a field the plan leaves empty stays empty.
TEST_F(PlanImportTest, RowsReadAlikeInEveryColumnOrder)
{
    const std::string deg = "\xB0"
                            "C";
    const std::string plan = ReadPlanData("demo.txt") +
                             // The row of the report, as it stands.
                             "PT1;;;16;-50+450" + deg + ";;;;0;1;2;PT100_8;ein;48;0\r\n" +
                             "A7;;;;+-7V;;;;;;5;Quvena8;ein;12;0\r\n" + "Leer;;;;;;;;;;6;Quvena8;ein;12;0\r\n" +
                             "X;;;abc;12;;;;;;7;Quvena8;ein;12;0\r\n";
    const std::string mpc = ReadPlanData("basic.mpc");
    ASSERT_FALSE(mpc.empty());
    struct Expected {
        const char* name;
        std::string range, bit, supply, offset, scale, type;
    };
    const std::string analogMv = "+-25mV\n+-100mV\n+-500mV\n+-1V\n+-5V\n+-10V\n+-20V\n+-60V\n";
    const Expected expected[] = {
        // Filter texts (R10, R5) bring the supply default unless the row gives one.
        {"Oeldruck", "+-10V", "", "12V", "0", "25", "Quvena8"},
        {"Druck2", "+-5V", "", "8V", "0.5", "2", "Quvena8"},
        {"Druck3", "+-10V", "", "8V", "0.5", "2", "Quvena8"},
        {"Druck4", "+-20V", "", "8V", "0.5", "2", "Quvena8"},
        {"Vorlauf", "-50+450" + deg, "", "8V", "0", "1", "PT100_8"},
        {"PT1", "-50+450" + deg, "16", "8V", "0", "1", "PT100_8"},
        {"Fuehler3", "-50+450" + deg, "48", "8V", "0", "1", "PT100_8"},
        {"Fuehler4", "-50+450" + deg, "32", "8V", "0", "1", "PT100_8"},
        {"Abgas", "-50+1200" + deg, "", "8V", "0", "1", "Dobrix8"},
        {"Thermo3", "-50+1200" + deg, "48", "8V", "0", "1", "Dobrix8"},
        {"Thermo4", "-50+1200" + deg, "32", "8V", "0", "1", "Dobrix8"},
        {"PT1", "-50+450" + deg, "16", "8V", "0", "1", "PT100_8"},
        {"A7", "+-7V", "", "8V", "0.5", "2", "Quvena8"},
        {"Leer", "", "", "8V", "0.5", "2", "Quvena8"},
        // No plain bit offset: the plan's own text, which the apply refuses by it.
        {"X", "12", "abc", "8V", "0.5", "2", "Quvena8"},
    };
    std::vector<PlanRow> shipped;
    for (const PlanLayout& layout : PlanLayouts()) {
        const bool first = shipped.empty();
        SCOPED_TRACE(layout.label);
        CPlanImport import;
        ASSERT_TRUE(
            import.Run(Write("moved.txt", MovedPlan(plan, layout)), Write("moved.mpc", MovedFilter(mpc, layout))));
        const std::vector<PlanRow>& rows = import.GetRows();
        ASSERT_EQ(rows.size(), std::size(expected));
        for (size_t r = 0; r < rows.size(); ++r) {
            const Expected& e = expected[r];
            const auto& cell = rows[r].cells;
            EXPECT_EQ(cell[kPlanName], e.name) << r;
            EXPECT_EQ(cell[kPlanRange], e.range) << e.name;
            EXPECT_EQ(cell[kPlanBitOffset], e.bit) << e.name;
            EXPECT_EQ(cell[kPlanSensorSupply], e.supply) << e.name;
            EXPECT_EQ(cell[kPlanOffset], e.offset) << e.name;
            EXPECT_EQ(cell[kPlanScale], e.scale) << e.name;
            EXPECT_EQ(cell[kPlanType], e.type) << e.name;
            if (!first) {
                EXPECT_EQ(cell, shipped[r].cells) << e.name;
                EXPECT_EQ(rows[r].rangeChoices, shipped[r].rangeChoices) << e.name;
            }
        }
        // The kind's list where the plan's own text or span chose the range.
        EXPECT_EQ(rows[3].rangeChoices, analogMv);
        EXPECT_EQ(rows[7].rangeChoices, "-50+450" + deg + "\n");
        EXPECT_EQ(rows[10].rangeChoices, "-50+1200" + deg + "\n");
        if (first)
            shipped = rows;
    }
}

// A row whose every field is empty, through the shipped filter file without
// its defaults, plain and as a TQ1 plan: every cell but "ON" stays empty, so
// the apply leaves each of the channel's fields as it is.
TEST_F(PlanImportTest, EmptyFieldsGiveEmptyCells)
{
    const std::string mpc = std::regex_replace(ReadPlanData("basic.mpc"), std::regex("default=[^ ]*"), "");
    for (const std::string userId : {"Olmo1", "TQ1"}) {
        SCOPED_TRACE(userId);
        CPlanImport import;
        ASSERT_TRUE(import.Run(Write("e.txt", "Kopf\r\n;;;;;;;;;;;;;;\r\n"),
                               Write("e.mpc", std::regex_replace(mpc, std::regex("Olmo1"), userId))));
        ASSERT_EQ(import.GetRows().size(), 1u);
        const auto& cell = import.GetRows()[0].cells;
        EXPECT_EQ(cell[kPlanOn], "1");
        for (int c = kPlanOn + 1; c < kPlanColumns; ++c)
            EXPECT_EQ(cell[static_cast<size_t>(c)], "") << "column " << c;
    }
}

TEST_F(PlanImportTest, Tq1PlansComeInBlocksOfTen)
{
    for (bool withK : {true, false}) {
        CPlanImport import;
        import.SetChannelNamesWithK(withK);
        ASSERT_TRUE(import.Run(PlanData("tq1.txt"), PlanData("tq1.mpc")));
        EXPECT_TRUE(import.IsFirstUserVariant());
        EXPECT_FALSE(import.IsIdentifierHex());
        const auto& rows = import.GetRows();
        ASSERT_EQ(rows.size(), 13u);
        const std::string k = withK ? "K" : "";
        ExpectCells(rows, {{0, kPlanName, k + "001"},
                           {11, kPlanName, k + "012"},
                           {12, kPlanName, k + "00x"},
                           {0, kPlanScale, "2.5"},
                           {0, kPlanOffset, "+10"},
                           {12, kPlanScale, "0.5"},
                           {12, kPlanOffset, ""},
                           {0, kPlanIdentifier, "1001"}});
        const PlanRowKind expected[] = {PlanRowKind::Choice,      PlanRowKind::BlockMember, PlanRowKind::BlockMember,
                                        PlanRowKind::BlockMember, PlanRowKind::BlockMember, PlanRowKind::BlockMember,
                                        PlanRowKind::BlockMember, PlanRowKind::BlockMember, PlanRowKind::Spare,
                                        PlanRowKind::Spare,       PlanRowKind::Choice,      PlanRowKind::BlockMember,
                                        PlanRowKind::BlockMember};
        for (size_t r = 0; r < rows.size(); ++r)
            EXPECT_EQ(rows[r].kind, expected[r]) << "row " << r;
    }
}

TEST_F(PlanImportTest, Zul1PlansAreConvertedFirst)
{
    PlanBoxNumbers boxes;
    std::string text;
    ASSERT_TRUE(CPlanImport::ConvertZul1Plan(PlanData("zul1.csv"), boxes, text));
    // A short line gives nothing; the running number stays gapless; the
    // numbers use the decimal point under the German locale.
    EXPECT_EQ(text, "<Messstellenplan>\n"
                    "1;;5;Oeldruck;;bar;1001;;-12.500000;25.000000;;Quvena8(0,5/4,5);;;;;;1;12V;;\n"
                    "2;;5;Spannung;;V;1003;;2.000000;1.000000;;Quvena8(0/0);;;;;;2;;;\n"
                    "3;;6;Strom;;A;1004;;0.000000;2.000000;;Quvena8(0/10);;;;;;3;;;\n");
    // The first line of a number wins; a line without version adds nothing.
    EXPECT_EQ(boxes, (PlanBoxNumbers{{5, 12}}));

    // The temporary file lives in TMPDIR only while the import runs.
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    setenv("TMPDIR", tmp.path().toLocal8Bit().constData(), 1);
    CPlanImport import;
    const bool ok = import.Run(PlanData("zul1.csv"), PlanData("zul1.mpc"));
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    ASSERT_TRUE(ok);
    EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
    EXPECT_FALSE(import.WasReadDirectly());
    EXPECT_EQ(import.GetBoxNumbers(), (PlanBoxNumbers{{5, 12}}));
    const auto& rows = import.GetRows();
    ASSERT_EQ(rows.size(), 3u);
    ExpectCells(rows, {{0, kPlanName, "Oeldruck"},
                       {0, kPlanOffset, "-12.500000"},
                       {0, kPlanScale, "25.000000"},
                       {0, kPlanRange, "+-5V"},
                       {0, kPlanType, "Quvena8"},
                       {0, kPlanSensorSupply, "12V"},
                       {0, kPlanNumber, "1"},
                       {0, kPlanIdentifier, "1001"},
                       {1, kPlanRange, "+-5V"},
                       {2, kPlanRange, "+-10V"},
                       {2, kPlanSensorSupply, ""}});
}

TEST_F(PlanImportTest, TemporaryFileIsPrivateAndRemoved)
{
    std::string path, folder;
    {
        CTempPlanFile file("abc");
        ASSERT_TRUE(file.IsValid());
        path = file.Path();
        folder = file.Folder();
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        ASSERT_EQ(stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_NE(path.find("/morvalink"), std::string::npos);
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("abc"));
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
    EXPECT_FALSE(QDir(QString::fromStdString(folder)).exists());
}

// Filter-file words, one table: a plan "A;B;C;D" and the name it gives.
TEST_F(PlanImportTest, FilterFileWords)
{
    struct Case {
        const char* channel;
        const char* name;
    };
    const Case cases[] = {
        {"<name> pos=2 </name>", "B"},
        {"<name>pos=2</name>", ""},
        {"<name> pos = 3 </name>", ""},
        {"<name> pos=2 pos=4 </name>", "D"},
        {"<name> pos=1 pos2=3 </name>", "A_C"},
        {"<comment> pos=2 </comment>", ""},
        {"", ""},
    };
    const std::string plan = Write("p.txt", "A;B;C;D\r\n");
    for (const Case& c : cases) {
        const std::string mpc =
            Write("c.mpc", std::string("<filecfg> Separator1=; </filecfg>\n<channel> ") + c.channel + " </channel>");
        CPlanImport import;
        ASSERT_TRUE(import.Run(plan, mpc));
        ASSERT_EQ(import.GetRows().size(), 1u);
        EXPECT_EQ(import.GetRows()[0].cells[kPlanName], c.name) << c.channel;
        EXPECT_EQ(import.GetRows()[0].cells[kPlanOn], "1");
    }
}

TEST_F(PlanImportTest, NameParts)
{
    // CP1252: "Temperatur Öl", "außen", "3".
    const std::string plan = Write("p.txt", "Temperatur \xD6l;au\xDF"
                                            "en;3\r\n"
                                            "Temperatur \xD6l;au\xDF"
                                            "en\r\n");
    const std::string mpc = Write("c.mpc", "<filecfg> Separator1=; </filecfg> <channel> <name> pos=1 pos2=2 pos3=3 "
                                           "</name> </channel>");
    CPlanImport import;
    ASSERT_TRUE(import.Run(plan, mpc));
    ASSERT_EQ(import.GetRows().size(), 2u);
    EXPECT_EQ(import.GetRows()[0].cells[kPlanName], "Temperatur_OEl_au_en_3");
    // Without a third part the name is taken as it stands (the apply checks it).
    EXPECT_EQ(import.GetRows()[1].cells[kPlanName], "Temperatur \xD6l_au\xDF"
                                                    "en");
    // The parts in the other column order give the same name.
    CPlanImport reversed;
    ASSERT_TRUE(reversed.Run(Write("r.txt", "3;au\xDF"
                                            "en;Temperatur \xD6l\r\n"),
                             Write("r.mpc", "<filecfg> Separator1=; </filecfg> <channel> <name> pos=3 pos2=2 "
                                            "pos3=1 </name> </channel>")));
    ASSERT_EQ(reversed.GetRows().size(), 1u);
    EXPECT_EQ(reversed.GetRows()[0].cells[kPlanName], "Temperatur_OEl_au_en_3");
    EXPECT_EQ(FoldUmlauts("\xC4\xE4\xD6\xF6\xDC\xFC\xDF-a\b"), "AEaeOEoeUEue__a\b");
    EXPECT_EQ(FoldUmlauts(std::string(40, 'x') + "_" + "y").size(), 42u);
    const std::string longPlan = Write("l.txt", std::string(30, 'a') + ";bbb;c\r\n");
    CPlanImport cut;
    ASSERT_TRUE(cut.Run(longPlan, mpc));
    EXPECT_EQ(cut.GetRows()[0].cells[kPlanName], std::string(30, 'a') + "_");
}

TEST_F(PlanImportTest, StartAndStopStrings)
{
    std::string bytes = "Kopf\nBEGINN\nleer\n";
    for (int i = 1; i <= 12; ++i)
        bytes += (i == 10 ? std::string("STOPP") : "Zeile" + std::to_string(i)) + "\n";
    const std::string plan = Write("p.txt", bytes);
    const std::string mpc = Write("c.mpc", "<filecfg> ValidStartString=BEGINN ValidStopString=STOPP StartRow=2 "
                                           "</filecfg> <channel> <name> pos=1 </name> </channel>");
    CPlanImport import;
    ASSERT_TRUE(import.Run(plan, mpc));
    const auto& rows = import.GetRows();
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[0].cells[kPlanName], "Zeile1");
    EXPECT_EQ(rows[8].cells[kPlanName], "Zeile9");
    // A start string that never comes: no rows.
    const std::string none = Write("n.mpc", "<filecfg> ValidStartString=NIE </filecfg>");
    CPlanImport empty;
    ASSERT_TRUE(empty.Run(plan, none));
    EXPECT_TRUE(empty.GetRows().empty());
}

TEST_F(PlanImportTest, FieldsTheFilterFileDidNotGiveNeverMatch)
{
    const std::string plan = Write("p.txt", ";;Quvena8\r\n");
    const std::string mpc = Write("c.mpc", "<filecfg> Separator1=; </filecfg> <channel> <selection> pos=1 </selection>"
                                           " <range> pos=2 range5V=X </range> </channel>");
    CPlanImport import;
    ASSERT_TRUE(import.Run(plan, mpc));
    ASSERT_EQ(import.GetRows().size(), 1u);
    EXPECT_EQ(import.GetRows()[0].cells[kPlanOn], "1");
    // An empty range field names no range: the channel keeps its own.
    EXPECT_EQ(import.GetRows()[0].cells[kPlanRange], "");
}

// Bad input of the preview: the German message, the rows before kept.
TEST_F(PlanImportTest, BadInputIsReported)
{
    const std::string mpc =
        Write("c.mpc", "<filecfg> Separator1=; </filecfg> <channel> <name> pos=1 </name> </channel>");
    const std::string longRow = Write("long.txt", "eins\r\nzwei\r\n" + std::string(10000, 'x') + "\r\ndrei\r\n");
    CPlanImport import;
    EXPECT_TRUE(import.Run(longRow, mpc));
    ASSERT_EQ(import.GetRows().size(), 2u);
    EXPECT_EQ(import.GetRows()[1].cells[kPlanName], "zwei");
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_NE(prompts.Boxes()[0].text.find("Zeile 3 des Messstellenplans ist l\xE4nger als 9999 Zeichen"),
              std::string::npos);

    // 9,999 bytes and its carriage return are still a row.
    prompts.Clear();
    const std::string limit = Write("limit.txt", std::string(9998, 'y') + "\r\n");
    CPlanImport fits;
    EXPECT_TRUE(fits.Run(limit, mpc));
    EXPECT_EQ(fits.GetRows().size(), 1u);
    EXPECT_TRUE(prompts.Boxes().empty());

    CPlanImport missingPlan;
    EXPECT_FALSE(missingPlan.Run(Write("x", "") + ".fehlt", mpc));
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(prompts.Boxes()[0].text, "Datei f\xFCr Messstellenplan kann nicht ge\xF6"
                                       "ffnet werden");

    prompts.Clear();
    CPlanImport missingFilter;
    EXPECT_FALSE(missingFilter.Run(longRow, mpc + ".fehlt"));
    ASSERT_FALSE(prompts.Boxes().empty());
    EXPECT_EQ(prompts.Boxes().back().text, "Datei f\xFCr Konfiguration kann nicht ge\xF6"
                                           "ffnet werden");
}

// A plan or filter file may lie in a folder others share: a pipe, a device
// or another user's link at its name is refused at once with a message
// naming the file and why; the import never waits on it.
TEST_F(PlanImportTest, PipeOrDeviceAtAPlansNameIsRefusedAtOnce)
{
    struct Case {
        const char* label;
        const char* what; // "fifo", "own zero link", "other's zero link", "other's link"
        const char* reason;
    };
    const Case cases[] = {
        {"fifo", "fifo", "Pipe (FIFO)"},
        {"own link to /dev/zero", "own zero link", "ein Ger\xE4t"},
        {"other's link to /dev/zero", "other's zero link", "geh\xF6rt einem anderen Benutzer (4242)"},
        {"other's link to a plan", "other's link", "geh\xF6rt einem anderen Benutzer (4242)"},
    };
    const std::string plan = Write("ok.txt", "A;B;C;D\r\n");
    const std::string mpc = Write("ok.mpc", "<filecfg> Separator1=; </filecfg>");
    const QString shared = dir.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
    for (const Case& c : cases) {
        for (const bool planted : {true, false}) { // at the plan's name, else at the filter file's
            SCOPED_TRACE(std::string(c.label) + (planted ? " as plan" : " as filter file"));
            const std::string what = c.what;
            // The user's own link only in his own folder: in the shared one the link alone is refused.
            const std::string folder = what == "own zero link" ? dir.path().toStdString() : shared.toStdString();
            const std::string at = folder + (planted ? "/plan.txt" : "/plan.mpc");
            ::unlink(at.c_str());
            if (what == "fifo")
                ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0);
            else if (what == "own zero link")
                ASSERT_EQ(::symlink("/dev/zero", at.c_str()), 0);
            else
                ASSERT_TRUE(testusers::AsOtherUser(
                    [&] { return ::symlink(what == "other's link" ? plan.c_str() : "/dev/zero", at.c_str()) == 0; }));
            prompts.Clear();
            const testusers::FailInsteadOfHanging guard;
            CPlanImport import;
            EXPECT_FALSE(import.Run(planted ? at : plan, planted ? mpc : at));
            std::string shown;
            for (const auto& box : prompts.Boxes())
                shown += box.text + "\n";
            EXPECT_NE(shown.find("Die Datei " + at + " wird nicht gelesen: "), std::string::npos) << shown;
            EXPECT_NE(shown.find(c.reason), std::string::npos) << shown;
        }
    }
}

} // namespace

// Rows find their module by product and serial number: the first of the
// module list when two match, none when either differs, and a module added
// between two previews is found by the second.
TEST_F(PlanImportTest, RowsFindTheFirstModuleWithTheirProductAndSerial)
{
    const std::string mpc = Write("find.mpc", "<filecfg> StartRow=1 Separator1=; </filecfg>\n"
                                              "<module> <type> pos=2 </type> <serial> pos=3 </serial> "
                                              "<product> pos=4 </product> </module>\n"
                                              "<channel> <name> pos=1 </name> </channel>\n");
    const std::string plan = Write("find.txt", "a;Quvena8;1234;0\nb;Quvena4HT;77;0\nc;X;4711;731344\n"
                                               "d;X;4711;0\ne;X;1234;731344\nf;X;555;0\n");
    const int xcp = ModuleIndex("VOSK_Quvena4HTL_UKA", 4711);
    ASSERT_GE(xcp, 0);
    // A second module with the first one's product and serial number, behind it.
    ASSERT_FALSE(CreateModulesFromDesignation("Dobrix8", "", 1234, 0).empty());
    CPlanImport import;
    ASSERT_TRUE(import.Run(plan, mpc));
    ASSERT_EQ(import.GetRows().size(), 6u);
    ExpectCells(import.GetRows(), {{0, kPlanModule, "Quvena8_1234"},
                                   {1, kPlanModule, "Quvena4HT_77"},
                                   {2, kPlanModule, PlanModuleText(*Module(xcp))},
                                   {3, kPlanModule, ""},
                                   {4, kPlanModule, ""},
                                   {5, kPlanModule, ""}});
    ASSERT_FALSE(CreateModulesFromDesignation("Quvena8", "", 555, 0).empty());
    ASSERT_TRUE(import.Run(plan, mpc));
    ExpectCells(import.GetRows(), {{0, kPlanModule, "Quvena8_1234"}, {5, kPlanModule, "Quvena8_555"}});
}
