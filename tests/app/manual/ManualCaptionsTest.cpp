// The manual says what the program shows: the chapter of each dialog names
// every caption of its controls and every heading of its grids as the
// program builds them, and a control the dialog keeps disabled is described
// as such ("gesperrt" or "nur Anzeige" beside its name). A renamed heading or
// a control disabled later makes this test fail instead of leaving the
// manual behind.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTreeWidget>
#include <algorithm>
#include <map>
#include <set>

#include "app/DialogTour.h"
#include "app/ServicePassword.h"
#include "grid/CellGrid.h"

namespace {

// Markers that tell the reader a control cannot be changed.
const QStringList kFixedMarkers = {QStringLiteral("gesperrt"), QStringLiteral("nur Anzeige")};

// Captions that every dialog has and that the manual explains once, for all.
const std::set<QString> kEverywhere = {QStringLiteral("OK"), QStringLiteral("Abbrechen"), QStringLiteral("Abbruch"),
                                       QStringLiteral("Hilfe")};

// A caption as the manual writes it: without mnemonic marks, a word broken
// over two lines joined ("Sensor-\nspeisung" is "Sensor-speisung"), and
// without the ":" or the "*" (required field) after it.
QString Plain(QString caption)
{
    caption.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    caption.remove(QLatin1Char('&'));
    caption.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    caption.replace(QStringLiteral("-\n"), QStringLiteral("-"));
    caption = caption.simplified();
    while (caption.endsWith(QLatin1Char(':')) || (caption.endsWith(QLatin1Char('*')) && caption.size() > 1))
        caption.chop(1);
    return caption.trimmed();
}

// A sentence in a label is a note about the dialog, not a control's caption.
bool IsNote(const QString& text)
{
    return text.size() > 40 && text.endsWith(QLatin1Char('.'));
}

// Text of an HTML piece: tags left out, the entities the manual uses read.
QString HtmlText(QString html)
{
    html.replace(QRegularExpression(QStringLiteral("<[^>]*>")), QStringLiteral(" "));
    html.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    html.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    html.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    html.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return html.simplified();
}

QString ManualHtml()
{
    QFile file(QStringLiteral(":/manual/Handbuch.html"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
}

// The chapter behind `<a name="anchor">`: up to the next heading that carries
// an anchor of its own, in blocks (table rows, list items, paragraphs).
QStringList ChapterBlocks(const QString& html, const QString& anchor)
{
    const qsizetype start = html.indexOf(QStringLiteral("<a name=\"%1\">").arg(anchor));
    if (start < 0)
        return {};
    static const QRegularExpression nextHeading(QStringLiteral("<h[23]><a name="));
    const QRegularExpressionMatch next = nextHeading.match(html, start + 1);
    const QString chapter = html.mid(start, next.hasMatch() ? next.capturedStart() - start : -1);
    static const QRegularExpression blockEdge(QStringLiteral("</?(tr|li|p|ul|ol|table|h[1-6])[^>]*>"));
    QStringList blocks;
    for (const QString& piece : chapter.split(blockEdge, Qt::SkipEmptyParts)) {
        const QString text = HtmlText(piece);
        if (!text.isEmpty())
            blocks << text;
    }
    return blocks;
}

// Shown in the dialog as the user meets it: every widget up to the dialog is
// not hidden, except pages of a stack (tab pages), which the user reaches.
bool Reachable(const QWidget* w, const QWidget* top)
{
    for (const QWidget* p = w; p != nullptr && p != top; p = p->parentWidget()) {
        if (p->isHidden() && qobject_cast<const QStackedWidget*>(p->parentWidget()) == nullptr)
            return false;
    }
    return true;
}

// The control a label names: its buddy, else the widget beside it in its layout.
QWidget* LabelledControl(QLabel* label)
{
    if (label->buddy() != nullptr)
        return label->buddy();
    QWidget* parent = label->parentWidget();
    if (parent == nullptr || parent->layout() == nullptr)
        return nullptr;
    std::vector<QLayout*> layouts{parent->layout()};
    while (!layouts.empty()) {
        QLayout* layout = layouts.back();
        layouts.pop_back();
        const int at = layout->indexOf(label);
        if (at >= 0) {
            if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
                int row = 0, col = 0, rows = 0, cols = 0;
                grid->getItemPosition(at, &row, &col, &rows, &cols);
                QLayoutItem* beside = grid->itemAtPosition(row, col + cols);
                return beside != nullptr ? beside->widget() : nullptr;
            }
            QLayoutItem* next = layout->itemAt(at + 1);
            return next != nullptr ? next->widget() : nullptr;
        }
        for (int i = 0; i < layout->count(); ++i)
            if (QLayout* inner = layout->itemAt(i)->layout())
                layouts.push_back(inner);
    }
    return nullptr;
}

bool IsInput(const QWidget* w)
{
    return qobject_cast<const QComboBox*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w);
}

struct Caption {
    QString text;
    bool fixed = false; // names an input control the dialog keeps disabled
};

// Every caption of the dialog's controls and every heading of its grids.
std::vector<Caption> Captions(QDialog& d)
{
    std::vector<Caption> out;
    auto add = [&out](const QString& raw, const QWidget* control) {
        const QString text = Plain(raw);
        if (!text.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))) || IsNote(text))
            return;
        const bool fixed = control != nullptr && IsInput(control) && !control->isEnabled();
        out.push_back({text, fixed});
    };
    for (QWidget* w : d.findChildren<QWidget*>()) {
        if (!Reachable(w, &d) || w->window() != &d)
            continue;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->textFormat() != Qt::RichText && !label->text().contains(QLatin1Char('<')))
                add(label->text(), LabelledControl(label));
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            add(button->text(), button);
        } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
            add(box->title(), nullptr);
        } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                add(tabs->tabText(i), nullptr);
        } else if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
            if (!tree->isHeaderHidden())
                for (int c = 0; c < tree->columnCount(); ++c)
                    add(tree->headerItem()->text(c), nullptr);
        } else if (auto* grid = qobject_cast<CCellGrid*>(w)) {
            for (int32_t c = 0; c < grid->GetColumnCount(); ++c) {
                for (int32_t row = -1; row >= -grid->GetColumnHeadingRows(); --row) {
                    QString heading;
                    if (grid->GetColumnWidth(c) > 0 && grid->GetCellText(c, row, &heading) == 0)
                        add(heading, nullptr);
                }
            }
        }
    }
    return out;
}

struct Finding {
    QString dialog;
    QStringList unnamed; // captions the chapter does not name
    QStringList fixedDescribedAsChangeable;
};

class ManualCaptionsTest : public dialogtour::DialogTourTest {
protected:
    void SetUp() override
    {
        DialogTourTest::SetUp();
        ASSERT_TRUE(SetServicePassword(QStringLiteral("Geheim")));
        html = ManualHtml();
    }
    void TearDown() override
    {
        g_nStartMode = 0;
        DialogTourTest::TearDown();
    }

    // Checks the next dialogs; a password dialog is answered so that the
    // dialog behind it opens.
    void QueueNext(int count, const QString& module) override
    {
        for (int i = 0; i < count; ++i)
            dialogs.execScripts.push_back([this, module](QDialog& d) {
                QString name = QString::fromLatin1(d.metaObject()->className());
                if (!module.isEmpty())
                    name += QLatin1Char(' ') + module;
                Check(d, name, !module.isEmpty());
                if (name == QLatin1String("CPasswordDlg")) {
                    d.findChild<QLineEdit*>()->setText(QStringLiteral("Geheim"));
                    d.accept();
                }
            });
    }

    // The chapter of a channel dialog goes with the chapter all of them share;
    // the mixed module's with those of the two kinds it joins.
    void Check(QDialog& d, const QString& name, bool channelDialog)
    {
        seen.insert(name);
        const auto it = dialogtour::TourChapters().find(name);
        if (it == dialogtour::TourChapters().end()) {
            ADD_FAILURE() << "a dialog this test does not know: " << name.toStdString();
            return;
        }
        QStringList anchors{it->second};
        if (it->second == QLatin1String("Mischmodul"))
            anchors << QStringLiteral("Analogmodul") << QStringLiteral("Zaehlermodul");
        if (channelDialog && it->second != QLatin1String("Datenlogger"))
            anchors << QStringLiteral("Moduldialoge");
        QStringList blocks;
        for (const QString& anchor : anchors)
            blocks += ChapterBlocks(html, anchor);
        EXPECT_FALSE(blocks.isEmpty()) << name.toStdString() << ": no chapter";
        const QString whole = blocks.join(QLatin1Char(' '));
        Finding f{name, {}, {}};
        for (const Caption& c : Captions(d)) {
            if (kEverywhere.count(c.text) != 0)
                continue;
            if (!whole.contains(c.text)) {
                if (!f.unnamed.contains(c.text))
                    f.unnamed << c.text;
                continue;
            }
            if (!c.fixed)
                continue;
            bool marked = false;
            for (const QString& block : blocks)
                if (block.contains(c.text))
                    for (const QString& marker : kFixedMarkers)
                        marked = marked || block.contains(marker);
            if (!marked)
                f.fixedDescribedAsChangeable << c.text;
        }
        findings.push_back(f);
    }

    QString html;
    std::set<QString> seen;
    std::vector<Finding> findings;
};

TEST_F(ManualCaptionsTest, EveryDialogsChapterNamesItsCaptionsAndItsFixedControls)
{
    // The start mode that shows the most ("Justierung" in the channel dialogs).
    g_nStartMode = 1;
    RunTour();

    for (const Finding& f : findings) {
        EXPECT_TRUE(f.unnamed.isEmpty()) << f.dialog.toStdString() << ": its chapter does not name \""
                                         << f.unnamed.join(QStringLiteral("\", \"")).toStdString() << "\"";
        EXPECT_TRUE(f.fixedDescribedAsChangeable.isEmpty())
            << f.dialog.toStdString() << ": disabled, but the chapter does not say so: \""
            << f.fixedDescribedAsChangeable.join(QStringLiteral("\", \"")).toStdString() << "\"";
    }
    for (const auto& [dialog, chapter] : dialogtour::TourChapters())
        EXPECT_TRUE(seen.count(dialog)) << dialog.toStdString() << " did not open";
}

// The check itself: a heading the manual does not name and a disabled list
// described without "gesperrt" are found.
// The command-line chapter says what a batch run does: "-sn", "-ch" and "-A"
// act on the start file of "-i" or, without it, on the most recent file (the
// start-up opens that one too), and a switch the program does not know, "/"
// ones included, ends a "-Q" run with 1.
TEST(ManualCommandLine, SaysWhenTheBusSwitchesActAndWhatEndsARunWith1)
{
    const QStringList blocks = ChapterBlocks(ManualHtml(), QStringLiteral("Kommandozeile"));
    ASSERT_FALSE(blocks.isEmpty());
    const QString all = blocks.join(QLatin1Char('\n'));
    EXPECT_FALSE(all.contains(QStringLiteral("nur zusammen mit -i DATEI"))) << all.toStdString();
    const auto row = std::find_if(blocks.begin(), blocks.end(), [](const QString& b) {
        return b.startsWith(QStringLiteral("-sn NUMMER -ch KANAL -A"));
    });
    ASSERT_NE(row, blocks.end()) << all.toStdString();
    EXPECT_TRUE(row->contains(QStringLiteral("-i DATEI oder, ohne -i")) &&
                row->contains(QStringLiteral("die zuletzt ge\u00F6ffnete Datei")))
        << row->toStdString();
    const auto codes = std::find_if(blocks.begin(), blocks.end(),
                                    [](const QString& b) { return b.contains(QStringLiteral("R\u00FCckgabewerte")); });
    ASSERT_NE(codes, blocks.end());
    EXPECT_TRUE(codes->contains(QStringLiteral("1 \u2013 der Lauf musste etwas melden")) &&
                codes->contains(QStringLiteral("einen unbekannten Schalter (auch einen falsch geschriebenen Startmodus "
                                               "wie /intern")))
        << codes->toStdString();
}

TEST(ManualCaptions, ReadsChaptersInBlocksAndCaptionsAsTheUserSeesThem)
{
    const QString html = QStringLiteral("<h2><a name=\"A\"></a>A</h2><table><tr><td><b>Liste</b></td><td>w\u00e4hlt "
                                        "etwas.</td></tr><tr><td><b>Feld</b></td><td>gesperrt.</td></tr></table>"
                                        "<h2><a name=\"B\"></a>B</h2><p><b>Spalte</b></p>");
    const QStringList blocks = ChapterBlocks(html, QStringLiteral("A"));
    ASSERT_EQ(blocks.size(), 3); // the heading, two table rows
    EXPECT_TRUE(blocks[1].contains(QStringLiteral("Liste")));
    EXPECT_FALSE(blocks[1].contains(QStringLiteral("gesperrt")));
    EXPECT_FALSE(blocks.join(QLatin1Char(' ')).contains(QStringLiteral("Spalte")));
    QDialog d;
    auto* layout = new QGridLayout(&d);
    auto* label = new QLabel(QStringLiteral("&Liste"));
    auto* combo = new QComboBox;
    combo->setEnabled(false);
    layout->addWidget(label, 0, 0);
    layout->addWidget(combo, 0, 1);
    layout->addWidget(new QCheckBox(QStringLiteral("Neu&es Sensor-\nfeld:")), 1, 0);
    layout->addWidget(new QLabel(QStringLiteral("Ein Hinweis zu diesem Dialog, kein Name eines Felds.")), 3, 0);
    auto* hidden = new QCheckBox(QStringLiteral("Versteckt"));
    layout->addWidget(hidden, 2, 0);
    hidden->hide();
    const std::vector<Caption> captions = Captions(d);
    ASSERT_EQ(captions.size(), 2u);
    EXPECT_EQ(captions[0].text, QStringLiteral("Liste"));
    EXPECT_TRUE(captions[0].fixed);
    EXPECT_EQ(captions[1].text, QStringLiteral("Neues Sensor-feld"));
    EXPECT_FALSE(captions[1].fixed);
}

} // namespace
