/*
 * Shows and stores the logger's general options and offers buttons for reading and setting the
 * logger's clock. All options live in the record of the first bus, can[0], whatever the number of
 * buses. SetData must come first: it keeps pointers to the caller's arrays and fills the text
 * fields, then OnSetActive fills the format choices and the shift mode each time the page is
 * shown. OnKillActive writes all these controls back into the same record. The clock buttons work
 * outside that cycle, exchanging text between the time field and the target held in m_clock.
 */
#include "logger/qt/VanDrelOption.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include "logger/qt/DynamicCommentsDlg.h"
#include "platform/Numbers.h"
#include "platform/qt/QtText.h"
#include "widgets/AppDialogs.h"
#include "widgets/AppSettings.h"

namespace {
// Used when the application settings hold no entry for the logger's address.
constexpr const char* kDefaultLoggerAddress = "192.168.0.100";
}

// Reads the address from the application settings, without surrounding blanks; the target's other
// members, if it has any, keep their defaults.
LoggerClockTarget LoggerClockTargetFromSettings()
{
    LoggerClockTarget target;
    auto settings = OpenAppSettings();
    target.address = platform::FromQString(
        settings->value(QStringLiteral("VanDrel/LoggerIP"), QString::fromLatin1(kDefaultLoggerAddress))
            .toString()
            .trimmed());
    return target;
}

// The clock target is read once, here: a changed address setting reaches only a page built later.
VandrelOption::VandrelOption(QWidget* parent)
    : CLoggerPage(parent), m_clock(LoggerClockTargetFromSettings()), m_prefix(new QLineEdit), m_intel(new QComboBox),
      m_motorola(new QComboBox), m_timeout(new QLineEdit),
      m_gps(new QCheckBox(QStringLiteral("GPS Daten aufzeichnen"))),
      m_noMessageName(new QCheckBox(QStringLiteral("Botschaftsname im \nDatensatz ausblenden"))),
      m_folder(new QLineEdit), m_browse(new QPushButton(QStringLiteral("..."))), m_comment7(new QPlainTextEdit),
      m_shiftOn(new QCheckBox(QStringLiteral("Ein"))),
      m_settingsButton(new QPushButton(QStringLiteral("Einstellungen"))), m_time(new QLineEdit),
      m_setTime(new QPushButton(QStringLiteral("Setze Loggerzeit"))),
      m_readTime(new QPushButton(QStringLiteral("Lese Loggerzeit"))),
      m_pcTime(new QPushButton(QStringLiteral("Lese PC-Zeit")))
{
    // The position in the list is the stored code: "Standard" is 0 and "Sequentiell" is 1, so
    // entries must not be reordered. The box is disabled and only displays the record's value.
    m_intel->addItems({QStringLiteral("Standard"), QStringLiteral("Sequentiell")});
    m_intel->setEnabled(false);
    // Not editable: a typed text would select no entry and drop the format of
    // every big-endian signal from the logger's file.
    m_motorola->addItems({QStringLiteral("r\u00fcckw\u00e4rts"), QStringLiteral("vorw\u00e4rts lsb"),
                          QStringLiteral("vorw\u00e4rts msb")});
    // Stays disabled until OnSetActive or OnShiftOn finds the shift mode on.
    m_settingsButton->setEnabled(false);

    auto* general = new QGridLayout;
    general->addWidget(new QLabel(QStringLiteral("Datei Prefix")), 0, 0);
    general->addWidget(m_prefix, 0, 1);
    general->addWidget(new QLabel(QStringLiteral("Intel Format")), 1, 0);
    general->addWidget(m_intel, 1, 1);
    general->addWidget(new QLabel(QStringLiteral("Motorola Format")), 2, 0);
    general->addWidget(m_motorola, 2, 1);
    auto* timeoutRow = new QHBoxLayout;
    timeoutRow->addWidget(m_timeout);
    timeoutRow->addWidget(new QLabel(QStringLiteral("[s]")));
    general->addWidget(new QLabel(QStringLiteral("Globaler Timeout")), 3, 0);
    general->addLayout(timeoutRow, 3, 1);
    general->addWidget(m_gps, 4, 0, 1, 2);
    general->addWidget(m_noMessageName, 5, 0, 1, 2);
    general->addWidget(new QLabel(QStringLiteral("Verzeichnis Konfigurations- datei Logger")), 6, 0, 1, 2);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(m_folder);
    folderRow->addWidget(m_browse);
    m_browse->setFixedWidth(m_browse->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    general->addLayout(folderRow, 7, 0, 1, 2);

    auto* shiftBox = new QGroupBox(QStringLiteral("Schichtmodus"));
    auto* shiftRow = new QHBoxLayout(shiftBox);
    shiftRow->addWidget(m_shiftOn);
    shiftRow->addWidget(m_settingsButton);
    shiftRow->addStretch();

    auto* timeBox = new QGroupBox(QStringLiteral("Systemzeit"));
    auto* timeGrid = new QGridLayout(timeBox);
    timeGrid->addWidget(new QLabel(QStringLiteral("Format: MMDDhhmmYYYY")), 0, 0);
    timeGrid->addWidget(m_time, 0, 1);
    timeGrid->addWidget(m_setTime, 1, 0);
    timeGrid->addWidget(m_readTime, 1, 1);
    timeGrid->addWidget(m_pcTime, 2, 0);

    auto* left = new QVBoxLayout;
    left->addLayout(general);
    left->addWidget(shiftBox);
    left->addWidget(timeBox);
    left->addStretch();

    auto* commentBox = new QGroupBox(QStringLiteral("Kommentare zum Datensatz"));
    auto* commentLayout = new QVBoxLayout(commentBox);
    // The reference to the pointer matters: each new edit is stored in m_comments itself, which
    // SetData and OnKillActive later index in step with the record's comments.
    for (QLineEdit*& edit : m_comments) {
        edit = new QLineEdit;
        commentLayout->addWidget(edit);
    }
    commentLayout->addWidget(m_comment7, 1);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addWidget(commentBox, 1);

    // Keeps Enter in one of the fields from pressing a button, since push buttons inside a dialog
    // are auto-default in Qt.
    for (QPushButton* b : {m_browse, m_settingsButton, m_setTime, m_readTime, m_pcTime})
        b->setAutoDefault(false);
    connect(m_settingsButton, &QPushButton::clicked, this, &VandrelOption::OnCommentSettings);
    // clicked comes only from the user, not from setChecked, so OnSetActive has to update the
    // settings button itself.
    connect(m_shiftOn, &QCheckBox::clicked, this, &VandrelOption::OnShiftOn);
    connect(m_browse, &QPushButton::clicked, this, &VandrelOption::OnBrowseConfigFolder);
    connect(m_setTime, &QPushButton::clicked, this, &VandrelOption::OnSetLoggerTime);
    connect(m_readTime, &QPushButton::clicked, this, &VandrelOption::OnReadLoggerTime);
    connect(m_pcTime, &QPushButton::clicked, this, &VandrelOption::OnReadPcTime);
}

// Keeps the addresses of both arrays, which must outlive the page. The two format boxes and the
// shift mode are not filled here but in OnSetActive, which must therefore run before OnKillActive;
// otherwise the boxes' initial entries, index 0, would be stored over the record's formats.
void VandrelOption::SetData(std::array<LogCanSettings, kLoggerBusCount>& can,
                            std::array<DbcSignalList, kLoggerBusCount>& busSignals)
{
    m_can = &can;
    m_busSignals = &busSignals;
    const LogCanSettings& g = can[0];
    m_prefix->setText(platform::ToQString(g.pathPrefix));
    m_gps->setChecked(g.gpsOn != 0);
    m_noMessageName->setChecked(g.noMessageName != 0);
    for (std::size_t i = 0; i < m_comments.size(); ++i)
        m_comments[i]->setText(platform::ToQString(g.comments[i]));
    // The comment list is converted between record text and editor text: EditTextOfLines on the
    // way in, RecordTextOfLines on the way back in OnKillActive.
    m_comment7->setPlainText(EditTextOfLines(g.commentList));
    m_folder->setText(platform::ToQString(g.specialConfigPath));
    m_timeout->setText(QString::fromStdString(platform::FormatUInt32(static_cast<uint32_t>(g.globalTimeout))));
}

// Refreshes only the controls that SetData leaves out; text typed into the other fields is not
// touched when the page is shown again.
void VandrelOption::OnSetActive()
{
    if (m_can == nullptr)
        return;
    const LogCanSettings& g = (*m_can)[0];
    // A code outside 0 to 2 selects entry 0, since an index out of range would leave the box
    // without a selection. Leaving the page then stores what is shown: a record with 7 comes back
    // as 0.
    m_motorola->setCurrentIndex(g.motorolaFormat >= 0 && g.motorolaFormat <= 2 ? g.motorolaFormat : 0);
    // Any code other than 1 counts as "Standard" and is stored as 0 when the page is left.
    m_intel->setCurrentIndex(g.intelFormat == 1 ? 1 : 0);
    m_shiftOn->setChecked(g.shiftOn != 0);
    m_settingsButton->setEnabled(g.shiftOn != 0);
}

// Writes straight into the caller's first record and never refuses, so this page cannot stop a tab
// change or an apply. Before SetData there is no record and nothing is written.
bool VandrelOption::OnKillActive()
{
    if (m_can == nullptr)
        return true;
    LogCanSettings& g = (*m_can)[0];
    g.pathPrefix = platform::FromQString(m_prefix->text());
    g.gpsOn = m_gps->isChecked() ? 1 : 0;
    g.noMessageName = m_noMessageName->isChecked() ? 1 : 0;
    g.intelFormat = m_intel->currentIndex();
    g.motorolaFormat = m_motorola->currentIndex();
    for (std::size_t i = 0; i < m_comments.size(); ++i)
        g.comments[i] = platform::FromQString(m_comments[i]->text());
    g.commentList = RecordTextOfLines(m_comment7->toPlainText());
    g.shiftOn = m_shiftOn->isChecked() ? 1 : 0;
    g.globalTimeout = platform::ParseLeadingInt32(platform::FromQString(m_timeout->text()));
    g.specialConfigPath = platform::FromQString(m_folder->text());
    return true;
}

// Follows the check box at once, while the record's shiftOn changes only in OnKillActive.
void VandrelOption::OnShiftOn()
{
    m_settingsButton->setEnabled(m_shiftOn->isChecked());
}

// Copies the signals marked as selected, bus by bus and in list order within a bus. The list is
// built anew on each call, so it reflects the selection as the signal lists hold it at that
// moment; before SetData it is empty.
DbcSignalList VandrelOption::CollectSelectedSignals() const
{
    DbcSignalList selected;
    if (m_busSignals == nullptr)
        return selected;
    for (const DbcSignalList& bus : *m_busSignals)
        for (const DbcSignal& s : bus)
            if (s.selected != 0)
                selected.push_back(s);
    return selected;
}

void VandrelOption::OnCommentSettings()
{
    if (m_can == nullptr)
        return;
    // Works on the same first-bus record as this page. The result of Exec is not evaluated, so
    // nothing is copied back here after the dialog closes.
    CDynamicCommentsDlg dlg((*m_can)[0], CollectSelectedSignals(), this);
    AppDialogs().Exec(dlg);
}

void VandrelOption::OnBrowseConfigFolder()
{
    // The chosen folder goes only into the edit field and reaches the record in OnKillActive;
    // cancelling leaves the field as it was.
    QFileDialog dlg(this, QStringLiteral("Please choose a folder."));
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOption(QFileDialog::ShowDirsOnly, true);
    if (AppDialogs().Exec(dlg) != QDialog::Accepted)
        return;
    const QStringList chosen = dlg.selectedFiles();
    if (!chosen.isEmpty() && !chosen.front().isEmpty())
        m_folder->setText(chosen.front());
}

// Hands over the field's text in the order given by the label: two digits each for month, day,
// hour and minute, then four for the year, twelve in all.
void VandrelOption::OnSetLoggerTime()
{
    SetLoggerTime(m_clock, platform::FromQString(m_time->text()));
}

void VandrelOption::OnReadLoggerTime()
{
    // Starts from the field's present text, and the field is rewritten only when the read reports
    // success; after a failed read it keeps what the user had typed.
    std::string text = platform::FromQString(m_time->text());
    if (ReadLoggerTime(m_clock, &text))
        m_time->setText(platform::ToQString(text));
}

// Only fills the field. To bring the PC's time to the logger, the user presses "Setze Loggerzeit"
// afterwards, which sends whatever the field then holds.
void VandrelOption::OnReadPcTime()
{
    m_time->setText(QString::fromStdString(PcTimeText()));
}
