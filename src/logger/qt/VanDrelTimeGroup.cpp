/*
 * Shows a list of time groups in a grid and changes them one at a time through a dialog. The page
 * holds only pointers to the caller's vectors, so its handlers do nothing until SetData has run.
 * The dialog writes straight into the group vector on OK, and the page then rebuilds all rows from
 * it. Each row carries the list position of its group, which is how editing and deleting find the
 * right record.
 */
#include "logger/qt/VanDrelTimeGroup.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "logger/qt/LoggerGrid.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/PromptHooks.h"
#include "platform/qt/QtText.h"
#include "widgets/AppDialogs.h"

namespace {

constexpr int kTimeGroupGridPlaceholder = 1279;
// The limits in this text are repeated as numbers in CTimeGroupDlg::accept, so both have to change
// together.
const char* const kRateMessage = "Für die Speicherrate sind nur Werte von 0.1 Hz-1000.0 Hz möglich"_cp;

// Shows the stored trigger name: the item of exactly that name (a prefix or a
// different case is another trigger), else the text itself, so OK keeps it.
void PresetTrigger(QComboBox* box, const std::string& trigger)
{
    const int at = box->findText(platform::ToQString(trigger), Qt::MatchExactly | Qt::MatchCaseSensitive);
    // Without a match the index is -1, which empties the edit text. The stored name therefore has
    // to be written after this call, not before it.
    box->setCurrentIndex(at);
    if (at < 0)
        box->setEditText(platform::ToQString(trigger));
}

} // namespace

// FillGrid addresses these columns by number, 0 for the name up to 5 for the rate, so a changed
// order here needs the same change there.
void CVanDrelGridTimeGroup::OnInitGrid()
{
    // The name cell is read-only: nothing would carry an edited name back.
    SetUpLoggerGrid(*this, m_font,
                    {{QStringLiteral("Name"), 165},
                     {QStringLiteral("Start Trigger"), 140},
                     {QStringLiteral("Stop Trigger"), 140},
                     {QStringLiteral("Vorlauf[ms]"), 76},
                     {QStringLiteral("Nachlauf[ms]"), 84},
                     {QStringLiteral("Speicherrate[Hz]"), 112}});
}

void CVanDrelGridTimeGroup::OnCellDblClk(int32_t, int32_t, GridRect*, GridPoint*, int)
{
    BeginEdit();
}

// Only builds the widgets. The public fields are set by the caller after construction, so their
// values are not loaded until InitDialog. Both vectors are held by reference and must outlive the
// dialog.
CTimeGroupDlg::CTimeGroupDlg(const std::vector<LogTriggerFormula>& formulas, std::vector<LogTimeGroup>& groups,
                             std::optional<std::size_t> group, QWidget* parent)
    : QDialog(parent), m_formulas(formulas), m_groups(groups), m_group(group), m_name(new QLineEdit),
      m_start(new QComboBox), m_stop(new QComboBox), m_pre(new QLineEdit), m_post(new QLineEdit), m_rate(new QLineEdit)
{
    // A position past the end counts as a new group: position 3 in a list of 3 is dropped, and
    // accept appends instead of writing outside the vector.
    if (m_group && *m_group >= m_groups.size())
        m_group.reset();
    setWindowTitle(QStringLiteral("Zeitschrieb Gruppe"));
    m_start->setEditable(true);
    m_stop->setEditable(true);
    // Typed names stay in the edit line only; without NoInsert, Return would add them to the list
    // of formulas.
    m_start->setInsertPolicy(QComboBox::NoInsert);
    m_stop->setInsertPolicy(QComboBox::NoInsert);
    m_start->setMinimumWidth(220);
    m_stop->setMinimumWidth(220);
    auto* fields = new QGridLayout;
    int row = 0;
    // Each call fills one line of the grid and moves row on, so the order of the calls is the
    // order on screen.
    auto add = [&](const char* label, QWidget* w) {
        fields->addWidget(new QLabel(QString::fromUtf8(label)), row, 0);
        fields->addWidget(w, row++, 1);
    };
    add("Name", m_name);
    add("Start Trigger", m_start);
    add("Stop Trigger", m_stop);
    add("Vorlaufzeit [ms]", m_pre);
    add("Nachlaufzeit [ms]", m_post);
    add("Speicherrate [Hz]", m_rate);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CTimeGroupDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CTimeGroupDlg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(buttons);
}

// Copies the public fields into the widgets. The boxes must get their items before PresetTrigger
// runs, because it looks the stored name up among them.
void CTimeGroupDlg::InitDialog()
{
    m_initialised = true;
    m_name->setText(platform::ToQString(name));
    m_pre->setText(QString::number(preTime));
    m_post->setText(QString::number(postTime));
    m_rate->setText(platform::ToQString(rateText));
    m_start->clear();
    m_stop->clear();
    for (const LogTriggerFormula& f : m_formulas) {
        m_start->addItem(platform::ToQString(f.name));
        m_stop->addItem(platform::ToQString(f.name));
    }
    PresetTrigger(m_start, startTrigger);
    PresetTrigger(m_stop, stopTrigger);
}

void CTimeGroupDlg::showEvent(QShowEvent* event)
{
    // Loads the fields on the first show only, so hiding and showing the dialog again keeps what
    // was typed.
    if (!m_initialised)
        InitDialog();
    QDialog::showEvent(event);
}

// Checks all numbers first and changes the fields and the list only when they pass. Each early
// return skips QDialog::accept, so the dialog stays open.
void CTimeGroupDlg::accept()
{
    // When accept is called on a dialog that was never shown, the widgets are still empty and
    // would overwrite the preset values.
    if (!m_initialised)
        InitDialog();
    uint32_t pre = 0;
    uint32_t post = 0;
    if (!ReadUnsignedField(m_pre, 0, 0, false, pre) || !ReadUnsignedField(m_post, 0, 0, false, post))
        return;
    const std::string typedRate = platform::FromQString(m_rate->text());
    const double rate = platform::ParseLeadingDouble(typedRate);
    // Both limits are allowed: 0.1 and 1000.0 pass, 0.05 and 1000.5 are refused.
    if (rate < 0.1 || rate > 1000.0) {
        platform::ShowMessage(kRateMessage, "", platform::MB_OK | platform::MB_ICONWARNING);
        m_rate->setText(platform::ToQString(rateText)); // the rate it had before
        m_rate->setFocus();
        return;
    }
    // The public fields change only from here on, since the refusal above still needs the old
    // rateText.
    preTime = pre;
    postTime = post;
    rateText = typedRate;
    name = platform::FromQString(m_name->text());
    startTrigger = platform::FromQString(m_start->currentText());
    stopTrigger = platform::FromQString(m_stop->currentText());
    // The record is built afresh, not copied from the old one, so a field added to LogTimeGroup
    // has to be set here too or an edit resets it.
    LogTimeGroup g;
    g.name = name;
    g.startTrigger = startTrigger;
    g.stopTrigger = stopTrigger;
    g.sampleRate = rate;
    g.preTime = pre;
    g.postTime = post;
    // A changed group keeps its position, a new one goes to the end; the positions of the other
    // groups stay valid either way.
    if (m_group)
        m_groups[*m_group] = std::move(g);
    else
        m_groups.push_back(std::move(g));
    QDialog::accept();
}

CVanDrelProppageTimeGroup::CVanDrelProppageTimeGroup(QWidget* parent)
    : CLoggerPage(parent), m_grid(new CVanDrelGridTimeGroup), m_new(new QPushButton(QStringLiteral("Neu"))),
      m_edit(new QPushButton(QStringLiteral("Bearbeiten"))), m_delete(new QPushButton(QStringLiteral("L\u00f6schen")))
{
    LayOutListPage(this, new QFrame, kTimeGroupGridPlaceholder, m_grid, m_new, m_edit, m_delete);
    connect(m_new, &QPushButton::clicked, this, &CVanDrelProppageTimeGroup::OnNew);
    connect(m_edit, &QPushButton::clicked, this, &CVanDrelProppageTimeGroup::OnEdit);
    connect(m_delete, &QPushButton::clicked, this, &CVanDrelProppageTimeGroup::OnDelete);
}

// Keeps the addresses, not copies, so both vectors must live as long as the page uses them.
void CVanDrelProppageTimeGroup::SetData(std::vector<LogTriggerFormula>& formulas, std::vector<LogTimeGroup>& groups)
{
    m_formulas = &formulas;
    m_groups = &groups;
    FillGrid();
}

void CVanDrelProppageTimeGroup::FillGrid()
{
    m_grid->ClearSelection();
    m_grid->SetRowCount(0);
    if (m_groups == nullptr)
        return;
    for (std::size_t i = 0; i < m_groups->size(); ++i) {
        const LogTimeGroup& g = (*m_groups)[i];
        m_grid->AppendRow();
        const int32_t row = m_grid->GetRowCount() - 1;
        m_grid->SetCellText(0, row, platform::ToQString(g.name));
        m_grid->SetCellText(1, row, platform::ToQString(g.startTrigger));
        m_grid->SetCellText(2, row, platform::ToQString(g.stopTrigger));
        m_grid->SetCellText(3, row, QString::number(g.preTime));
        m_grid->SetCellText(4, row, QString::number(g.postTime));
        // One decimal is shown: a rate of 12.34 appears as 12.3, while the list keeps its value.
        m_grid->SetCellText(5, row, platform::ToQString(platform::FormatC("%.1f", g.sampleRate)));
        // The row remembers position i, so two groups of the same name remain distinct for OnEdit
        // and OnDelete.
        SetRowRecord(*m_grid, row, i);
    }
    // Only switches the buttons on; OnDelete switches them off when the last row goes.
    if (m_grid->GetRowCount() > 0) {
        m_edit->setEnabled(true);
        m_delete->setEnabled(true);
    }
    m_grid->Repaint();
}

void CVanDrelProppageTimeGroup::RunDialog(std::optional<std::size_t> group)
{
    if (m_groups == nullptr)
        return;
    CTimeGroupDlg dialog(*m_formulas, *m_groups, group, this);
    // The presets must be set before Exec, because the first show copies them into the widgets. A
    // new group starts with empty texts and both times at 0. A given position must be valid here,
    // as it is used unchecked.
    if (group) {
        const LogTimeGroup& g = (*m_groups)[*group];
        dialog.name = g.name;
        dialog.startTrigger = g.startTrigger;
        dialog.stopTrigger = g.stopTrigger;
        dialog.preTime = g.preTime;
        dialog.postTime = g.postTime;
        dialog.rateText = platform::FormatC("%.1f", g.sampleRate);
    }
    if (AppDialogs().Exec(dialog) == QDialog::Accepted)
        FillGrid();
}

void CVanDrelProppageTimeGroup::OnNew()
{
    RunDialog(std::nullopt);
}

void CVanDrelProppageTimeGroup::OnEdit()
{
    // Without a row behind it the dialog makes a new group.
    RunDialog(m_groups ? CurrentRowRecord(*m_grid, m_groups->size()) : std::nullopt);
}

// Deletes the group behind the current row without asking; with no such row nothing happens.
void CVanDrelProppageTimeGroup::OnDelete()
{
    const std::optional<std::size_t> at = m_groups ? CurrentRowRecord(*m_grid, m_groups->size()) : std::nullopt;
    if (!at)
        return;
    // With three groups, erasing position 1 moves the last from 2 to 1 while its row still says 2,
    // hence the refill.
    m_groups->erase(m_groups->begin() + static_cast<std::ptrdiff_t>(*at));
    FillGrid(); // the rows after it keep their positions only through a refill
    if (m_grid->GetRowCount() < 1) {
        m_edit->setEnabled(false);
        m_delete->setEnabled(false);
    }
}
