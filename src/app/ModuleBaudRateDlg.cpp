/*
 * Changes the CAN bit rate of one module over the bus. Open finds the module index, RunFor turns
 * away unsuitable modules and asks for the service password, and the dialog then sends a rate on
 * each press of its apply button. The dialog holds the index rather than a pointer, so OnApply
 * looks the record up again. The stored rate changes only after both bus calls have succeeded.
 */
#include "app/ModuleBaudRateDlg.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/KonfigView.h"
#include "app/MainFrame.h"
#include "app/ServicePassword.h"
#include "app/TAV_KonfigApp.h"
#include "bus/ModuleBus.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "model/ModuleAt.h"
#include "platform/Cp1252Literal.h"
#include "platform/PromptHooks.h"
#include "platform/ShellServices.h"
#include "widgets/AppDialogs.h"
#include "widgets/AppStrings.h"
#include "widgets/DialogControls.h"
#include "widgets/HelpChapters.h"
#include "widgets/HelpWindow.h"

namespace {
enum : uint32_t {
    IDS_WRITE_FLAG = 61243,
    IDS_NO_RATE = 61380,
    IDS_RATE_NOT_SET = 61379,
    IDS_SUCCESS = 61381,
    IDS_RATE_SET = 61382,
    IDS_BAUDDLG_BAUD_COMMAND = 61384,
    IDS_BAUDDLG_NOT_SUPPORTED = 61388,
};

void Error(const std::string& text)
{
    platform::ShowMessage(text, AppString(IDS_FEHLER), platform::MB_OK | platform::MB_ICONERROR);
}
} // namespace

// "Modul Seriennummer %d unterstützt %s nicht!" and its kin, filled without printf.
std::string ModuleMessage(uint32_t id, int32_t serial, const std::string& what)
{
    std::string text = AppString(id);
    // Only the first placeholder is replaced, and a text without one stays as it is: "%d: %s" with
    // 1234 and "X" becomes "1234: X".
    if (size_t at = text.find("%d"); at != std::string::npos)
        text.replace(at, 2, std::to_string(serial));
    if (size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, what);
    return text;
}

CModuleBaudRateDlg::CModuleBaudRateDlg(int module, QWidget* parent) : QDialog(parent), m_module(module)
{
    setWindowTitle(platform::ToQString("Modulbaudrate ändern"_cp));
    SetHelpChapter(this, HelpChapter::kBaudRate);
    const CModule* m = ModuleAt(module);
    // A missing module counts as one without 83.3 Kb/s, so that row is left out.
    m_without83k = !m || !m->Supports83kBaud();
    auto* layout = new QVBoxLayout(this);
    auto* group = WithId(new QGroupBox(platform::ToQString("Baudrate umstellen"), this), IDC_BAUD_GROUP);
    auto* row = new QHBoxLayout(group);
    m_combo = NewControl<QComboBox>(group, IDC_BAUD_RATE);
    auto* apply = NewButton(group, IDC_BAUD_APPLY, "Baudrate übernehmen"_cp);
    row->addWidget(m_combo);
    row->addWidget(apply);
    layout->addWidget(group);
    auto* buttons = new QHBoxLayout;
    m_ok = NewButton(this, kIdOk, "OK");
    buttons->addStretch();
    buttons->addWidget(m_ok);
    layout->addLayout(buttons);
    // OK only closes the dialog: a rate chosen but not applied is never sent.
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(apply, &QPushButton::clicked, this, &CModuleBaudRateDlg::OnApply);

    for (const CanBitRate& r : kCanBitRates)
        if (!(m_without83k && r.code == 83))
            m_combo->addItem(platform::ToQString(r.text));
    // Qt selects the first item added to an empty combo box; clearing that keeps an unknown rate
    // from showing as 62.5 Kb/s.
    m_combo->setCurrentIndex(-1);
    for (const CanBitRate& r : kCanBitRates)
        if (m && r.bitsPerSecond == m->GetModuleCanBaudrate())
            m_combo->setCurrentIndex(m_combo->findText(platform::ToQString(r.text), Qt::MatchExactly));
}

CModuleBaudRateDlg::~CModuleBaudRateDlg() = default;

void CModuleBaudRateDlg::Open(QWidget* parent)
{
    CMainFrame* frame = theApp ? theApp->GetMainFrame() : nullptr;
    // HasModules(true) reports an empty configuration itself, so nothing more is said here.
    if (!frame || !frame->HasModules(true))
        return;
    RunFor(frame->GetView() ? frame->GetView()->ModuleForCommand() : ShellServices().GetSelectedModule(), parent);
}

void CModuleBaudRateDlg::RunFor(int index, QWidget* parent)
{
    const CModule* m = ModuleAt(index);
    if (!m)
        return;
    // Checked before the password, so nobody types it for a module that cannot change its rate.
    if (!m->SupportsCanBaudrateChange()) {
        Error(ModuleMessage(IDS_BAUDDLG_NOT_SUPPORTED, m->GetSerialNumber(), AppString(IDS_BAUDDLG_BAUD_COMMAND)));
        return;
    }
    if (!AskServicePassword(parent))
        return;
    CModuleBaudRateDlg dialog(index, parent);
    AppDialogs().Exec(dialog);
}

void CModuleBaudRateDlg::OnApply()
{
    CModule* m = ModuleAt(m_module);
    CModuleBus* bus = ModuleBusOf(g_pConfiguration);
    const CanBitRate* rate = nullptr;
    // Matched by text because list and table positions can differ: without the 83.3 row, list
    // index 1 is 125 Kb/s but table index 1 is 83.3 Kb/s.
    if (m_combo->currentIndex() >= 0)
        for (const CanBitRate& r : kCanBitRates)
            if (!(m_without83k && r.code == 83) && platform::ToQString(r.text) == m_combo->currentText())
                rate = &r;
    if (!rate || !m) {
        Error(AppString(IDS_NO_RATE));
        return;
    }
    // For 125 Kb/s the code is 0x007D and its complement 0xFF82, so the parameter is 0xFF82007D. A
    // negative result counts as failure.
    if (!bus ||
        bus->SendCommandRecord(m_module, kCmdSetCanBitRate, rate->code, BitRateParameter(rate->code), nullptr, 0) < 0) {
        Error(AppString(IDS_RATE_NOT_SET));
        return;
    }
    // Any result other than 1 returns before the stored rate and the document are touched.
    if (bus->SetWriteFlag(m_module, 1, kBusWaitForFlag | kBusShowFailure) != 1) {
        Error(AppString(IDS_WRITE_FLAG));
        return;
    }
    m->SetModuleCanBaudrate(rate->bitsPerSecond);
    // The file holds the module's rate: closing without saving would lose it.
    MarkDocumentModified();
    platform::ShowMessage(AppString(IDS_RATE_SET), AppString(IDS_SUCCESS),
                          platform::MB_OK | platform::MB_ICONINFORMATION);
    // Done: Return now closes the dialog instead of sending the command again.
    m_ok->setDefault(true);
    m_ok->setFocus(Qt::OtherFocusReason);
}
