/*
 * Builds the numbering dialog in code and ties its controls to the global numbering settings. The
 * constructor loads the controls from those globals; after that each radio click goes through
 * Select, which writes the matching mode, while the start value is written only by accept.
 * g_bIdentifierHex decides the label, the displayed format and the parser alike, so the three must
 * keep following the same flag.
 */
#include "app/CanIdAutoDlg.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "model/CanIdNumbering.h"
#include "model/GlobalSettings.h"
#include "platform/Cp1252Literal.h"
#include "platform/PromptHooks.h"
#include "widgets/AppDialogs.h"
#include "widgets/DialogControls.h"
#include "widgets/HelpChapters.h"
#include "widgets/HelpWindow.h"

namespace {
enum : uint32_t { IDS_START_DEC = 61262, IDS_START_HEX = 61263, IDS_RANGE = 61240, IDS_START_TOO_LOW = 61427 };

// Fills the first "%ld" with a and the next with b: "%ld to %ld" with 5 and 7 becomes "5 to 7".
// Each search starts at the front, which works because the earlier placeholder has already been
// replaced by digits. A number without a placeholder left is dropped.
std::string WithNumbers(std::string text, uint32_t a, uint32_t b)
{
    for (uint32_t v : {a, b}) {
        const size_t at = text.find("%ld");
        if (at != std::string::npos)
            text.replace(at, 3, std::to_string(v));
    }
    return text;
}
} // namespace

CCanIdAutoDlg::CCanIdAutoDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(platform::ToQString("CAN ID Automatik"));
    auto* layout = new QVBoxLayout(this);
    auto* scope = new QGroupBox(platform::ToQString("Auswahl für Numerierung"_cp), this);
    auto* scopeLayout = new QVBoxLayout(scope);
    m_selected = NewControl<QRadioButton>(scope, IDC_AUTO_SELECTED, platform::ToQString("Alle selektierten Module"));
    m_onBus = NewControl<QRadioButton>(scope, IDC_AUTO_ON_BUS, platform::ToQString("Alle Module am Bus"));
    m_all = NewControl<QRadioButton>(scope, IDC_AUTO_ALL, platform::ToQString("Alle Module"));
    for (QRadioButton* r : {m_selected, m_onBus, m_all})
        scopeLayout->addWidget(r);
    layout->addWidget(scope);

    auto* ids = new QGroupBox(platform::ToQString("ID Berechnung"), this);
    auto* idsLayout = new QVBoxLayout(ids);
    auto* startRow = new QHBoxLayout;
    m_fromStart = NewControl<QRadioButton>(ids, IDC_AUTO_FROM_START,
                                           StringText(g_bIdentifierHex ? IDS_START_HEX : IDS_START_DEC));
    m_startEdit = NewControl<QLineEdit>(ids, IDC_AUTO_START);
    m_startEdit->setMaximumWidth(90);
    startRow->addWidget(m_fromStart);
    startRow->addWidget(m_startEdit);
    startRow->addStretch();
    idsLayout->addLayout(startRow);
    m_fromSerial =
        NewControl<QRadioButton>(ids, IDC_AUTO_FROM_SERIAL, platform::ToQString("Modul-CAN-ID = Seriennr. * 10"));
    idsLayout->addWidget(m_fromSerial);
    layout->addWidget(ids);
    layout->addWidget([this] {
        auto* row = new QWidget(this);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto* ok = NewButton(this, kIdOk, "OK");
        ok->setDefault(true);
        auto* cancel = NewButton(this, kIdCancel, "Abbruch");
        auto* help = NewButton(this, IDC_AUTO_HELP, "Hilfe");
        h->addStretch();
        for (QPushButton* b : {ok, cancel, help})
            h->addWidget(b);
        connect(ok, &QPushButton::clicked, this, &CCanIdAutoDlg::accept);
        connect(cancel, &QPushButton::clicked, this, &CCanIdAutoDlg::reject);
        ConnectHelpButton(help, this, HelpChapter::kNumbering);
        return row;
    }());

    // Each radio belongs to its group by hand, so a click (never a change made
    // by code) stores the choice at once.
    for (QRadioButton* r : {m_selected, m_onBus, m_all, m_fromStart, m_fromSerial}) {
        // With Qt's own exclusivity off, a click on a radio that is already checked would uncheck
        // it; Select sets it again and clears the others of its group.
        r->setAutoExclusive(false);
        connect(r, &QRadioButton::clicked, this, [this, r] { Select(r); });
    }
    // A stored mode that matches none of the compared numbers leaves its group without a checked
    // radio.
    m_selected->setChecked(g_nIdSelectionMode == 1);
    m_onBus->setChecked(g_nIdSelectionMode == 2);
    m_all->setChecked(g_nIdSelectionMode == 3);
    m_fromStart->setChecked(g_nIdMode == 1);
    m_fromSerial->setChecked(g_nIdMode == 2);
    m_startEdit->setEnabled(g_nIdMode == 1);
    // Shown in the notation accept will parse: 256 appears as "100" in hex and "256" in decimal.
    // The unsigned cast keeps a minus sign out of the field.
    m_startEdit->setText(g_bIdentifierHex ? QString::number(static_cast<uint32_t>(g_nIdStartValue), 16).toUpper()
                                          : QString::number(static_cast<uint32_t>(g_nIdStartValue)));
}

CCanIdAutoDlg::~CCanIdAutoDlg() = default;

// Handles both groups: a scope radio changes only g_nIdSelectionMode and returns early, a
// calculation radio changes only g_nIdMode and the edit's enabled state. The numbers stored here
// must match those the constructor compares with.
void CCanIdAutoDlg::Select(QRadioButton* chosen)
{
    const bool scope = chosen == m_selected || chosen == m_onBus || chosen == m_all;
    if (scope) {
        for (QRadioButton* r : {m_selected, m_onBus, m_all})
            r->setChecked(r == chosen);
        g_nIdSelectionMode = chosen == m_selected ? 1 : (chosen == m_onBus ? 2 : 3);
        return;
    }
    m_fromStart->setChecked(chosen == m_fromStart);
    m_fromSerial->setChecked(chosen == m_fromSerial);
    g_nIdMode = chosen == m_fromStart ? 1 : 2;
    m_startEdit->setEnabled(g_nIdMode == 1);
}

void CCanIdAutoDlg::accept()
{
    const std::string text = platform::FromQString(m_startEdit->text().trimmed());
    // Wide enough for both parsers' results, so a large unsigned hex value stays positive instead
    // of turning negative and being reported as too low.
    int64_t value = 0;
    bool ok;
    if (g_bIdentifierHex) {
        uint32_t v = 0;
        ok = ParseGlobalHex(text, v);
        value = v;
    } else {
        int32_t v = 0;
        ok = ParseGlobalDecimal(text, v);
        value = v;
    }
    const std::string caption = AppString(57344);
    if (g_nIdMode == 2) {
        // The start value is not used (its edit is off): keep a usable one, never block OK.
        if (ok && value >= 1 && value <= kMaxChannelCanId)
            g_nIdStartValue = static_cast<int>(value);
        QDialog::accept();
        return;
    }
    // A readable number below 1, such as 0, gets its own message. Returning without
    // QDialog::accept keeps the dialog open for a correction.
    if (ok && value < 1) {
        platform::ShowMessage(AppString(IDS_START_TOO_LOW), caption, platform::MB_OK);
        return;
    }
    // Not a number, or beyond the channels' identifier range: nothing could be numbered.
    if (!ok || value > kMaxChannelCanId) {
        platform::ShowMessage(WithNumbers(AppString(IDS_RANGE), g_GlobalSettings.croId, g_GlobalSettings.dtoId),
                              caption, platform::MB_OK);
        return;
    }
    // Reached only with a value from 1 to kMaxChannelCanId.
    g_nIdStartValue = static_cast<int>(value);
    QDialog::accept();
}
