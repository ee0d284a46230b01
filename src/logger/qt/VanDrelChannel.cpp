/*
 * Moves the settings of one CAN bus between three records and the controls of the page. SetBusData
 * keeps pointers to the records, and LoadControls copies them into the controls at that moment and
 * each time the page is shown again. The file list and signal list change at once when the user
 * loads or deletes files, while bit rate, wake-up, silent mode and time-out reach the settings
 * record only in OnKillActive. There the .dbc files are read again first, then the controls are
 * stored, and a field that fails its check keeps the page open. Before SetBusData has run, the
 * handlers that need the records return early.
 */
#include "logger/qt/VanDrelChannel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "dbc/DbcDatabase.h"
#include "logger/qt/AlarmLimitsDlg.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/PromptHooks.h"
#include "platform/StringTable.h"
#include "platform/qt/QtText.h"
#include "widgets/AppDialogs.h"

namespace {

// Same order as the combo items, because the item index is the only link between the two:
// LoadControls turns a rate into an index, OnKillActive an index into a rate. 83 stands for the
// item "83,3".
constexpr int kBitRates[] = {83, 125, 250, 500, 1000};

// Plain lower-case digits without prefix or leading zeros, so 255 gives "ff". The "[hex]" label
// beside each field names the base.
QString Hex(uint32_t value)
{
    return QString::number(value, 16);
}

// Text after the last "/" or "\".
std::string FileNameOf(const std::string& path)
{
    // Either separator counts, whichever comes last: "C:\a/b.dbc" gives "b.dbc". A path without
    // one is already the name.
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// A wake identifier: hexadecimal, at most 7FFFFFFF (the logger takes a signed value).
int32_t WakeIdOf(const QString& text)
{
    // The limit is applied while the value is still unsigned. Casting first would turn 80000000
    // into a negative number; this way it becomes 7FFFFFFF.
    const uint32_t v = platform::ParseLeadingUInt32(platform::FromQString(text.trimmed()), 16);
    return static_cast<int32_t>(v > 0x7FFFFFFFu ? 0x7FFFFFFFu : v);
}

} // namespace

CVanDrelChannel::CVanDrelChannel(QWidget* parent)
    : CLoggerPage(parent), m_files(new QListWidget), m_load(new QPushButton(QStringLiteral("Lade .dbc"))),
      m_delete(new QPushButton(QStringLiteral("L\u00f6sche .dbc"))), m_bitRate(new QComboBox),
      m_silent(new QCheckBox(QStringLiteral("Silent (ACK aus)"))), m_timeout(new QLineEdit),
      m_wakeOff(new QRadioButton(QStringLiteral("Aus"))), m_wakeOn(new QRadioButton(QStringLiteral("Ein"))),
      m_wakeNml(new QRadioButton(QStringLiteral("No message lost (NML)"))),
      m_extended(new QCheckBox(QStringLiteral("Erweiterte Weckbedigungen"))), m_wakeId(new QLineEdit),
      m_wakeIdMask(new QLineEdit), m_wakeData(new QLineEdit), m_wakeDataMask(new QLineEdit)
{
    m_files->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* filesBox = new QGroupBox(QStringLiteral(".dbc Dateien"));
    auto* filesLayout = new QVBoxLayout(filesBox);
    filesLayout->addWidget(m_files);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_load);
    buttons->addWidget(m_delete);
    buttons->addStretch();
    filesLayout->addLayout(buttons);

    // A new rate needs its item here and its number at the same index in kBitRates, and the loops
    // and checks that count to 5 must follow.
    m_bitRate->addItems({QStringLiteral("83,3   kBit/s"), QStringLiteral("125   kBit/s"),
                         QStringLiteral("250   kBit/s"), QStringLiteral("500   kBit/s"),
                         QStringLiteral("1000 kBit/s")});
    auto* busBox = new QGroupBox(QStringLiteral("Buseinstellungen"));
    auto* busLayout = new QGridLayout(busBox);
    busLayout->addWidget(new QLabel(QStringLiteral("Bitrate:")), 0, 0);
    busLayout->addWidget(m_bitRate, 0, 1);
    busLayout->addWidget(m_silent, 1, 0, 1, 2);
    busLayout->addWidget(new QLabel(QStringLiteral("Bus timeout[ms]:")), 2, 0);
    busLayout->addWidget(m_timeout, 2, 1);

    // The three radio buttons end up as children of this box, and Qt keeps sibling radio buttons
    // exclusive, so no button group is needed.
    auto* wocBox = new QGroupBox(QStringLiteral("Wake on CAN"));
    auto* wocLayout = new QVBoxLayout(wocBox);
    wocLayout->addWidget(m_wakeOff);
    wocLayout->addWidget(m_wakeOn);
    wocLayout->addWidget(m_wakeNml);
    wocLayout->addWidget(m_extended);

    auto* condBox = new QGroupBox(QStringLiteral("Weckbedingung"));
    auto* condLayout = new QGridLayout(condBox);
    const std::pair<const char*, QLineEdit*> rows[] = {
        {"ID", m_wakeId}, {"ID Maske", m_wakeIdMask}, {"Daten", m_wakeData}, {"Daten Maske", m_wakeDataMask}};
    int r = 0;
    for (const auto& [label, edit] : rows) {
        condLayout->addWidget(new QLabel(QString::fromLatin1(label)), r, 0);
        condLayout->addWidget(edit, r, 1);
        condLayout->addWidget(new QLabel(QStringLiteral("[hex]")), r, 2);
        ++r;
    }

    auto* right = new QVBoxLayout;
    right->addWidget(busBox);
    right->addWidget(wocBox);
    right->addWidget(condBox);
    right->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(filesBox, 1);
    layout->addLayout(right, 1);
    // The extended check box starts unchecked, so its four condition fields start locked.
    EnableWakeEdits(false);

    // The handlers hang on clicked, which Qt sends for user input but not for setChecked.
    // LoadControls can therefore set the boxes without bringing up the message of OnExtendedWake.
    connect(m_load, &QPushButton::clicked, this, &CVanDrelChannel::OnLoadDbc);
    connect(m_delete, &QPushButton::clicked, this, &CVanDrelChannel::OnDeleteDbc);
    connect(m_extended, &QCheckBox::clicked, this, &CVanDrelChannel::OnExtendedWake);
    connect(m_wakeOff, &QRadioButton::clicked, this, &CVanDrelChannel::OnWakeOff);
}

// Only addresses are kept, so the caller's three records must outlive the page or be replaced by
// another call.
void CVanDrelChannel::SetBusData(DbcFileRefList& files, DbcSignalList& signalList, LogCanSettings& settings)
{
    m_fileList = &files;
    m_signalList = &signalList;
    m_settings = &settings;
    m_initialised = true;
    LoadControls();
}

void CVanDrelChannel::OnSetActive()
{
    if (m_initialised)
        LoadControls();
}

// Needs all three pointers set; both callers see to that. Row i of the list shows entry i of the
// file list, and OnDeleteDbc relies on this match. Whatever was typed but not stored is
// overwritten.
void CVanDrelChannel::LoadControls()
{
    m_files->clear();
    for (const DbcFileRef& f : *m_fileList)
        m_files->addItem(platform::ToQString(f.fileName));
    const LogCanSettings& s = *m_settings;
    int item = 3; // every other rate shows as 500
    if (s.baud == 1234)
        item = -1; // a LIN bus has no item
    // A rate of 125 gives item 1, while 800 finds no match and stays at 3. 500 is left out because
    // it is the preset, and 1234 matches nothing here, so its -1 survives.
    for (int i = 0; i < 5; ++i)
        if (s.baud == kBitRates[i] && s.baud != 500)
            item = i;
    m_bitRate->setCurrentIndex(item);
    const int mode = s.wakeOnCanMode;
    m_wakeOn->setChecked(mode == 1 || mode == 11);
    m_wakeNml->setChecked(mode == 2 || mode == 21);
    m_wakeOff->setChecked(!m_wakeOn->isChecked() && !m_wakeNml->isChecked());
    m_extended->setChecked(mode == 11 || mode == 21);
    EnableWakeEdits(m_extended->isChecked());
    m_silent->setChecked(s.silent);
    m_wakeId->setText(Hex(static_cast<uint32_t>(s.wakeId)));
    m_wakeIdMask->setText(Hex(static_cast<uint32_t>(s.wakeIdMask)));
    // The data words are doubles in the record. Going through int64_t keeps a negative value
    // defined: -1.0 shows as ffffffff, whereas a direct cast of a negative double to an unsigned
    // type is undefined.
    m_wakeData->setText(Hex(static_cast<uint32_t>(static_cast<int64_t>(s.wakeData))));
    m_wakeDataMask->setText(Hex(static_cast<uint32_t>(static_cast<int64_t>(s.wakeDataMask))));
    m_timeout->setText(QString::number(s.busTimeout));
}

void CVanDrelChannel::EnableWakeEdits(bool on)
{
    for (QLineEdit* e : {m_wakeId, m_wakeIdMask, m_wakeData, m_wakeDataMask})
        e->setEnabled(on);
}

// Returns false in every case so that OnKillActive can pass the result straight on as its own "do
// not leave".
bool CVanDrelChannel::Refuse(QLineEdit* field, const std::string& text)
{
    platform::ShowMessage(text, "", platform::MB_OK | platform::MB_ICONWARNING);
    field->setFocus();
    field->selectAll();
    return false;
}

// Returns true when the page may be left. It does not stop at the first bad field: the valid
// values are stored first, and the refusal comes at the end.
bool CVanDrelChannel::OnKillActive()
{
    if (!m_initialised)
        return true;
    {
        // A file that cannot be read is reported and skipped; the other
        // files and the page's settings are still taken.
        CDbcDatabase database;
        // Has to come before ReloadBus, which needs the folder when it opens the files.
        database.SetBaseFolder(m_baseFolder);
        database.ReloadBus(*m_fileList, *m_signalList);
        std::string report;
        // All problems are gathered into one text, one per line, so several unreadable files cause
        // a single message.
        for (const std::string& p : database.Problems())
            report += p + "\r\n";
        if (!report.empty())
            platform::ShowMessage(report, platform::LoadStringResource(61385),
                                  platform::MB_OK | platform::MB_ICONWARNING);
    }
    LogCanSettings& s = *m_settings;
    const int item = m_bitRate->currentIndex();
    // With no item chosen (index -1) the rate stays as it was. That is how a bus with the value
    // 1234 keeps it.
    if (item >= 0 && item < 5)
        s.baud = kBitRates[item];
    const bool extended = m_extended->isChecked();
    // The stored mode joins both choices: 1 is "Ein" and 2 is NML, an appended 1 means extended
    // conditions (11, 21), and 0 is off. LoadControls takes these numbers apart again, so both
    // places must agree.
    if (m_wakeOn->isChecked())
        s.wakeOnCanMode = extended ? 11 : 1;
    else if (m_wakeNml->isChecked())
        s.wakeOnCanMode = extended ? 21 : 2;
    else
        s.wakeOnCanMode = 0;
    s.silent = m_silent->isChecked();
    // The settings are stored all the same; a refused field keeps its old value.
    bool ok = true;
    // Holds the first refused field only. Later checks still run and store good values, but do not
    // replace the field or its message.
    QLineEdit* refused = nullptr;
    std::string why;
    if (extended) {
        s.wakeId = WakeIdOf(m_wakeId->text());
        s.wakeIdMask = WakeIdOf(m_wakeIdMask->text());
        for (QLineEdit* e : {m_wakeData, m_wakeDataMask}) {
            double& target = e == m_wakeData ? s.wakeData : s.wakeDataMask;
            // Eight hex digits fill 32 bits; a ninth could not be held. The length is taken before
            // trimming, so blanks count too. The continue skips the assignment, which leaves the
            // old number in the record.
            if (e->text().size() > 8) {
                if (ok) {
                    refused = e;
                    why = FieldMessage(61716, "8");
                }
                ok = false;
                continue;
            }
            target = platform::ParseLeadingUInt32(platform::FromQString(e->text().trimmed()), 16);
        }
    } else {
        // Without extended conditions the record holds zeros, so IDs and masks stored earlier are
        // gone once the page is left.
        s.wakeId = s.wakeIdMask = 0;
        s.wakeData = s.wakeDataMask = 0.0;
    }
    // The logger takes the time-out as an unsigned number of milliseconds.
    int32_t timeout = 0;
    // Text that is no whole number and a negative number get different messages: "abc" ends here,
    // "-5" in the next branch, and "0" is accepted.
    if (!platform::ParseInt32Strict(platform::FromQString(m_timeout->text()), timeout)) {
        if (ok) {
            refused = m_timeout;
            why = FieldMessage(61712);
        }
        ok = false;
    } else if (timeout < 0) {
        if (ok) {
            refused = m_timeout;
            why = FieldMessage(61719);
        }
        ok = false;
    } else {
        s.busTimeout = timeout;
    }
    if (!ok)
        return Refuse(refused, why);
    return true;
}

// Record and list row are appended in the same pass, which keeps row i equal to entry i.
void CVanDrelChannel::OnLoadDbc()
{
    if (m_fileList == nullptr)
        return;
    // A file already in the list is added again; its signals are read when the page is left.
    for (const QString& chosen : AppDialogs().GetOpenFileNames(this, QStringLiteral(".dbc Daten (*.dbc)"))) {
        DbcFileRef ref;
        ref.fullPath = platform::FromQString(chosen);
        ref.fileName = FileNameOf(ref.fullPath);
        m_fileList->push_back(ref);
        m_files->addItem(platform::ToQString(ref.fileName));
    }
}

void CVanDrelChannel::OnDeleteDbc()
{
    if (m_fileList == nullptr)
        return;
    // The selected rows are collected before anything is removed, since each removal shifts the
    // rows behind it.
    std::vector<int> rows;
    for (int i = 0; i < m_files->count(); ++i)
        if (m_files->item(i)->isSelected())
            rows.push_back(i);
    int removed = 0;
    for (int row : rows) {
        // Corrects for the rows already gone: with rows 1 and 3 selected, entry 1 goes first, and
        // the former entry 3 is then found at 3 - 1 = 2.
        const std::size_t at = static_cast<std::size_t>(row - removed);
        if (at >= m_fileList->size())
            break;
        const std::string path = (*m_fileList)[at].fullPath;
        // Ask before anything of this file goes: No leaves the file with all
        // its signals, and the files after it.
        for (const DbcSignal& s : *m_signalList) {
            if (s.filePath != path || !s.selected)
                continue;
            const std::string text = "Das Signal:" + s.signalName +
                                     " aus dieser Datei ist in der Singnalliste ausgewählt. Wollen sie alle "
                                     "Signale aus dieser Datei Löschen?"_cp;
            // No ends the whole run, but files removed in earlier passes stay removed. The break
            // below limits the question to one per file, however many of its signals are selected.
            if (platform::ShowMessage(text, "", platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
                return;
            break;
        }
        std::erase_if(*m_signalList, [&](const DbcSignal& s) { return s.filePath == path; });
        m_fileList->erase(m_fileList->begin() + static_cast<std::ptrdiff_t>(at));
        // takeItem hands the item over to the caller, so it has to be deleted here.
        delete m_files->takeItem(static_cast<int>(at));
        ++removed;
    }
}

// The click has already flipped the box when this runs. With wake-up off it is flipped back, and
// the fields then follow the final state.
void CVanDrelChannel::OnExtendedWake()
{
    if (m_wakeOff->isChecked()) {
        platform::ShowMessage("Kann nur bei eingeschalteten WOC Ein oder NML aktiviert werden!", "", platform::MB_OK);
        m_extended->setChecked(false);
    }
    EnableWakeEdits(m_extended->isChecked());
}

// Extended conditions need "Ein" or NML, so choosing "Aus" withdraws them. The typed texts stay
// visible but locked, and OnKillActive then stores zeros.
void CVanDrelChannel::OnWakeOff()
{
    if (m_wakeOff->isChecked()) {
        m_extended->setChecked(false);
        EnableWakeEdits(false);
    }
}
