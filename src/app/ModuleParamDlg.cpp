/*
 * Lets the user view and change a module's parameters over the bus. The constructor builds the
 * controls for all groups, hides those the module lacks, and lets ReadParameters fill the rest and
 * record which reads succeeded. UpdateLockedControls then derives from those records, the check
 * boxes and the program-wide unlock flag what may be edited. On applying, TakeEntries checks the
 * input before anything is sent, and Transfer sends the commands one by one, ending with the store
 * command. Slider moves bypass that path: they reach the module at once as a preview, which
 * cancelling takes back.
 */
#include "app/ModuleParamDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

#include "app/KonfigView.h"
#include "app/MainFrame.h"
#include "app/TAV_KonfigApp.h"
#include "bus/CcpModuleJobs.h"
#include "bus/ModuleBus.h"
#include "grid/CellGrid.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "model/ModuleAt.h"
#include "model/ModuleCommandGuards.h"
#include "model/ModuleName.h"
#include "model/VoskModule.h"
#include "model/VoskModuleList.h"
#include "model/VoskObjects.h"
#include "platform/BusWork.h"
#include "platform/Clock.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/PromptHooks.h"
#include "platform/ShellServices.h"
#include "platform/WaitLook.h"
#include "widgets/AppDialogs.h"
#include "widgets/DialogChecks.h"
#include "widgets/DialogControls.h"
#include "widgets/HelpChapters.h"
#include "widgets/HelpWindow.h"

// Lives outside the dialog, so a dialog opened later in the same run starts unlocked and without
// the "Freischalten" button.
bool g_bActivationControlsUnlocked = false;

namespace {

enum : uint32_t {
    IDS_SAMPLE_SWITCH_FAILED = 32804,
    IDS_LED_FAILED = 32805,
    IDS_ACTIVATION_FAILED = 32806,
    IDS_WARNING_TEXT = 32807,
    IDS_ETHERNET_ON_FAILED = 32821,
    IDS_ETHERNET_OFF_FAILED = 32822,
    IDS_STORE_FAILED = 32823,
};
// Used for the queries and for the sample-rate, LED and activation delay writes; the deactivation
// delay, mode and store commands pass 0 instead.
constexpr uint32_t kFlagsWithRetry = 0x10;
constexpr uint32_t kWait = 0x1000;
// In tenths of a second: 16777215 is the 1677721.5 s that TakeEntries admits as the largest entry.
constexpr int32_t kMaxDeactivationTenths = 0xFFFFFF;
constexpr const char* kReadFailed = "Die folgenden Parameter des Moduls konnten nicht gelesen werden und werden nicht "
                                    "geschrieben:";

// May yield null; Send and Query test for it and report failure to their callers.
CModuleBus* ParamBus()
{
    return ModuleBusOf(g_pConfiguration);
}
// Suppressing the box does not hide the failure from the program: Transfer still returns its
// negative code, so the dialog stays open.
void Report(uint32_t id)
{
    // The user ended the module's wait with "Abbrechen": no box tells him what he asked for.
    if (platform::WorkGivenUp())
        return;
    platform::ShowMessage(AppString(id), AppString(57344), platform::MB_OK);
}

// Reads the 32-bit parameter of a command record, lowest byte first, from bytes 4 to 7. Bytes 34
// 12 00 80 (hex) give 0x80001234. The cast on the top byte matters: shifted as a plain int, a
// value of 0x80 or more would run into the sign bit.
uint32_t Long(const uint8_t* r)
{
    return r[4] | (r[5] << 8) | (r[6] << 16) | (static_cast<uint32_t>(r[7]) << 24);
}

} // namespace

// Accepting requires the tick in "Warnhinweis gelesen", because the accept button starts disabled.
// An empty caption falls back to "Warnung", which is what OnUnlock relies on.
CWarningDlg::CWarningDlg(const std::string& text, const std::string& caption, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(caption.empty() ? platform::ToQString("Warnung") : platform::ToQString(caption));
    auto* layout = new QVBoxLayout(this);
    auto* label = NewControl<QLabel>(this, IDC_WARNING_TEXT, platform::ToQString(text));
    label->setWordWrap(true);
    label->setMinimumWidth(380);
    layout->addWidget(label);
    auto* read = NewControl<QCheckBox>(this, IDC_WARNING_READ, platform::ToQString("Warnhinweis gelesen"));
    layout->addWidget(read);
    auto* buttons = new QHBoxLayout;
    auto* ok = NewButton(this, kIdOk, "Freischalten");
    ok->setEnabled(false);
    auto* cancel = NewButton(this, kIdCancel, "Abbrechen");
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // The signal carries the new check state, so removing the tick disables the button again.
    connect(read, &QCheckBox::clicked, ok, &QPushButton::setEnabled);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

CWarningDlg::~CWarningDlg() = default;

// Controls are created even for groups the module lacks, since the other methods use the pointers
// without testing them. Group visibility is settled afterwards from the module's properties.
// Reading happens here too, so the values are in place before the dialog is executed.
CModuleParamDlg::CModuleParamDlg(int module, QWidget* parent) : QDialog(parent), m_module(module)
{
    setWindowTitle(platform::ToQString("Modulparameter"));
    SetHelpChapter(this, HelpChapter::kModuleSettings);
    auto* layout = new QVBoxLayout(this);

    auto* sampleGroup =
        WithId(new QGroupBox(platform::ToQString("CAN-ID für Abtastratenumstellung"_cp), this), IDC_PARAM_SAMPLE_GROUP);
    auto* sampleLayout = new QHBoxLayout(sampleGroup);
    m_switchOn = NewControl<QCheckBox>(sampleGroup, IDC_PARAM_SAMPLE_SWITCH,
                                       platform::ToQString("Abtastratenumstellung aktivieren"));
    m_switchId = NewControl<QLineEdit>(sampleGroup, IDC_PARAM_SAMPLE_ID);
    m_extended = NewControl<QCheckBox>(sampleGroup, IDC_PARAM_SAMPLE_EXTENDED, platform::ToQString("Extended"));
    sampleLayout->addWidget(m_switchOn);
    sampleLayout->addWidget(NewControl<QLabel>(sampleGroup, IDC_PARAM_SAMPLE_ID_LABEL, platform::ToQString("CAN-ID")));
    sampleLayout->addWidget(m_switchId);
    sampleLayout->addWidget(m_extended);
    layout->addWidget(sampleGroup);

    auto* ledGroup =
        WithId(new QGroupBox(platform::ToQString("Intensität der Leuchtdioden"_cp), this), IDC_PARAM_LED_GROUP);
    auto* ledLayout = new QHBoxLayout(ledGroup);
    m_led = NewControl<QSlider>(ledGroup, IDC_PARAM_LED, Qt::Horizontal);
    m_led->setRange(0, 255);
    m_led->setTickInterval(16);
    m_led->setTickPosition(QSlider::TicksBelow);
    m_preview = NewControl<QCheckBox>(ledGroup, IDC_PARAM_LED_PREVIEW, platform::ToQString("Vorschau am Gerät"_cp));
    // With the preview on from the start, the first slider move already changes the device.
    m_preview->setChecked(true);
    ledLayout->addWidget(m_led, 1);
    ledLayout->addWidget(m_preview);
    layout->addWidget(ledGroup);

    auto* activationGroup = WithId(new QGroupBox(platform::ToQString("Aktivierungsbedingungen des Moduls"), this),
                                   IDC_PARAM_ACTIVATION_GROUP);
    auto* activationLayout = new QGridLayout(activationGroup);
    m_kl30 = NewControl<QRadioButton>(activationGroup, IDC_PARAM_KL30, platform::ToQString("Dauerbetrieb (KL 30)"));
    m_kl15 = NewControl<QRadioButton>(activationGroup, IDC_PARAM_KL15, platform::ToQString("Schaltleitung (KL 15)"));
    m_kl15Inverted = NewControl<QRadioButton>(activationGroup, IDC_PARAM_KL15_INVERTED,
                                              platform::ToQString("Schaltleitung (KL 15) invertiert"));
    // Stands as the shown choice when the mode cannot be read; Transfer does not send the mode in
    // that case.
    m_kl30->setChecked(true);
    activationLayout->addWidget(m_kl30, 0, 0, 1, 3);
    activationLayout->addWidget(m_kl15, 1, 0, 1, 3);
    activationLayout->addWidget(m_kl15Inverted, 2, 0, 1, 3);
    m_activationOn = NewControl<QCheckBox>(activationGroup, IDC_PARAM_ACTIVATION_ON);
    m_activationDelay = NewControl<QLineEdit>(activationGroup, IDC_PARAM_ACTIVATION_DELAY, QStringLiteral("0"));
    m_deactivationOn = NewControl<QCheckBox>(activationGroup, IDC_PARAM_DEACTIVATION_ON);
    m_deactivationDelay = NewControl<QLineEdit>(activationGroup, IDC_PARAM_DEACTIVATION_DELAY, QStringLiteral("0"));
    activationLayout->addWidget(m_activationOn, 3, 0);
    activationLayout->addWidget(NewControl<QLabel>(activationGroup, IDC_PARAM_ACTIVATION_LABEL,
                                                   platform::ToQString("Aktivierungsverzögerung (s)"_cp)),
                                3, 1);
    activationLayout->addWidget(m_activationDelay, 3, 2);
    activationLayout->addWidget(m_deactivationOn, 4, 0);
    activationLayout->addWidget(NewControl<QLabel>(activationGroup, IDC_PARAM_DEACTIVATION_LABEL,
                                                   platform::ToQString("Deaktivierungsverzögerung (s)"_cp)),
                                4, 1);
    activationLayout->addWidget(m_deactivationDelay, 4, 2);
    m_unlock = NewButton(activationGroup, IDC_PARAM_UNLOCK, "Freischalten");
    activationLayout->addWidget(m_unlock, 5, 2);
    layout->addWidget(activationGroup);

    auto* ethernetGroup = WithId(new QGroupBox(platform::ToQString("Ethernet"), this), IDC_PARAM_ETHERNET_GROUP);
    auto* ethernetLayout = new QHBoxLayout(ethernetGroup);
    m_ethernet = NewControl<QCheckBox>(ethernetGroup, IDC_PARAM_ETHERNET,
                                       platform::ToQString("Messwerte über Ethernet senden"_cp));
    ethernetLayout->addWidget(m_ethernet);
    layout->addWidget(ethernetGroup);

    // A module without any of the groups would show its buttons only.
    auto* none =
        NewControl<QLabel>(this, kIdNoParameters, platform::ToQString("Dieses Modul hat keine Modulparameter."));
    layout->addWidget(none);

    auto* buttons = new QHBoxLayout;
    auto* ok = NewButton(this, kIdOk, "Übernehmen und Schließen"_cp);
    auto* cancel = NewButton(this, kIdCancel, "Abbrechen");
    auto* apply = NewButton(this, IDC_PARAM_APPLY, "Übernehmen"_cp);
    buttons->addStretch();
    for (QPushButton* b : {ok, cancel, apply})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &CModuleParamDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CModuleParamDlg::reject);
    connect(apply, &QPushButton::clicked, this, [this] { ApplyAndSettle("Übernehmen"_cp, true); });
    connect(m_unlock, &QPushButton::clicked, this, &CModuleParamDlg::OnUnlock);
    // Hands the button's present state back in, so a click here neither shows nor hides it.
    // isHidden is asked because isVisible would also be false while a parent is not shown.
    connect(m_switchOn, &QCheckBox::clicked, this, [this] { UpdateLockedControls(!m_unlock->isHidden()); });
    // Clearing a box sets its field to 0, matching the 0 tenths that TakeEntries leaves for an
    // unticked delay. The clicked signal is not raised by setChecked, so ReadParameters can set
    // the boxes without wiping the delays. The edit pointer is captured under its own initializer
    // because a structured binding cannot be captured by name in C++17.
    for (auto [box, edit] : {std::pair{m_activationOn, m_activationDelay}, {m_deactivationOn, m_deactivationDelay}})
        connect(box, &QCheckBox::clicked, this, [this, edit = edit](bool on) {
            if (!on)
                edit->setText(QStringLiteral("0"));
            UpdateLockedControls(!m_unlock->isHidden());
        });
    // actionTriggered: only the user's moves (not the initial value) reach the device.
    connect(m_led, &QSlider::actionTriggered, this, [this] { OnSlider(); });

    // Without a module the group flags keep their false defaults, which leads to the note and
    // disabled apply buttons below.
    const CModule* m = ModuleAt(module);
    if (m) {
        m_hasSampleSwitch = m->IsNewAnalog();
        m_hasLed = m->IsXcp();
        m_isStandardLine = m->IsStandardLineProduct();
        m_hasActivation = m->IsKnownProductOrSl();
        m_hasEthernet = m->HasNewAnalogOrThermoFirmware();
    }
    sampleGroup->setVisible(m_hasSampleSwitch);
    ledGroup->setVisible(m_hasLed);
    activationGroup->setVisible(m_hasActivation || m_isStandardLine);
    // The activation group is shared: the activation delay stays visible for each module that
    // shows the group, while the operating mode, the deactivation delay and the unlocking belong
    // to standard line modules. The label has no member, so it is found by its id.
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_kl30, m_kl15, m_kl15Inverted, m_deactivationOn, m_deactivationDelay,
                                         FindDialogItem(this, IDC_PARAM_DEACTIVATION_LABEL), m_unlock})
        w->setVisible(m_isStandardLine);
    ethernetGroup->setVisible(m_hasEthernet);
    const bool anyGroup = m_hasSampleSwitch || m_hasLed || m_hasActivation || m_isStandardLine || m_hasEthernet;
    none->setVisible(!anyGroup);
    ok->setEnabled(anyGroup);
    apply->setEnabled(anyGroup);
    ReadParameters();
    // Must follow ReadParameters, as it evaluates the read results and the check states set there.
    // It also has the last word on the unlock button, which the loop above may have shown.
    UpdateLockedControls(m_isStandardLine && !g_bActivationControlsUnlocked);
}

CModuleParamDlg::~CModuleParamDlg() = default;

// Opens the dialog for the module the main view names; without a frame or view the index stays -1
// and nothing happens. The test of g_pConfiguration is a precondition of the dialog, because
// ReadParameters uses the pointer directly.
void CModuleParamDlg::OnModuleParameters()
{
    CMainFrame* frame = theApp ? theApp->GetMainFrame() : nullptr;
    if (!g_pConfiguration || g_pConfiguration->GetModuleCount() == 0)
        return;
    const int index = frame && frame->GetView() ? frame->GetView()->ModuleForCommand() : -1;
    // Nothing to read without a selected module.
    if (index < 0 || !ModuleAt(index))
        return;
    CModuleParamDlg dialog(index, nullptr);
    AppDialogs().Exec(dialog);
}

// Places the command record first and then sets the write flag. If the record is not taken, the
// flag is left alone. True needs both: a result of 0 or more for the record and exactly 1 for the
// flag.
bool CModuleParamDlg::Send(uint16_t command, uint16_t word, uint32_t parameter, uint32_t sendFlags)
{
    CModuleBus* bus = ParamBus();
    return bus && bus->SendCommandRecord(m_module, command, word, parameter, nullptr, sendFlags) >= 0 &&
           bus->SetWriteFlag(m_module, 1, kWait) == 1;
}

// Sends an empty command like Send does, then reads the answer from the command record. Depending
// on the command the read flag or the write flag is used. The two outputs are assigned on success
// alone, so after false they still hold values from an earlier query and must not be used.
bool CModuleParamDlg::Query(uint16_t command, bool viaReadFlag, uint32_t sendFlags, uint16_t& word, uint32_t& parameter)
{
    CModuleBus* bus = ParamBus();
    if (!bus || bus->SendCommandRecord(m_module, command, 0, 0, nullptr, sendFlags) < 0)
        return false;
    const int flag = viaReadFlag ? bus->SetReadFlag(m_module, 1, kWait) : bus->SetWriteFlag(m_module, 1, kWait);
    uint8_t record[kCommandRecordSize] = {};
    if (flag != 1 || bus->ReadCommandRecord(m_module, record, 0) != 1)
        return false;
    // The 16-bit word sits in bytes 2 and 3, low byte first: 32 00 (hex) gives 50.
    word = static_cast<uint16_t>(record[2] | (record[3] << 8));
    parameter = Long(record);
    return true;
}

// Fills the controls and sets one m_read flag per parameter set. A failure does not stop the
// remaining reads; the names are collected and shown in one message at the end. Setting controls
// here sends nothing, since the dialog listens to user actions (clicked, actionTriggered).
void CModuleParamDlg::ReadParameters()
{
    std::string failed;
    uint16_t word = 0;
    uint32_t value = 0;
    if (m_hasSampleSwitch) {
        m_readSampleSwitch = Query(kCmdSampleRateSwitchId, true, kFlagsWithRetry, word, value);
        if (m_readSampleSwitch) {
            // Bit 31 marks an extended identifier and the lower 31 bits hold its number; 0 stands
            // for switched off. 0x80000123 ticks "Extended" and shows 291. TakeEntries builds the
            // same form.
            m_extended->setChecked((value & 0x80000000u) != 0);
            const uint32_t id = value & 0x7FFFFFFFu;
            m_switchId->setText(QString::number(id));
            m_switchOn->setChecked(id != 0);
        } else {
            failed += "\n- CAN-ID für Abtastratenumstellung"_cp;
        }
    }
    if (m_hasLed) {
        // The LED value lives in the module's second-family object; a module without one has none to show.
        CVoskModuleList* list = g_pConfiguration->GetVoskModuleList();
        CVoskModule* object = list ? list->GetAt(m_module) : nullptr;
        // No command is sent for this value, so "read" means here that the object exists.
        m_readLed = object != nullptr;
        if (object) {
            m_ledOnDevice = object->Current().ledIntensity;
            m_led->setValue(m_ledOnDevice);
        } else {
            failed += "\n- Intensität der Leuchtdioden"_cp;
        }
    }
    if (m_hasActivation || m_isStandardLine) {
        // An answer outside the three known modes counts as not read, so Transfer will not
        // overwrite a mode the dialog could not show. The word is tested after a successful query
        // because of the short-circuit.
        m_readMode = Query(kCmdReadActivationMode, false, kFlagsWithRetry, word, value) &&
                     (word == kModeKl30 || word == kModeKl15 || word == kModeKl15Inverted);
        if (m_readMode) {
            m_kl30->setChecked(word == kModeKl30);
            m_kl15->setChecked(word == kModeKl15);
            m_kl15Inverted->setChecked(word == kModeKl15Inverted);
        } else {
            failed += "\n- Aktivierungsbedingung";
        }
        // One answer carries both delays in tenths of a second: the activation delay in the word,
        // the deactivation delay in the parameter. A word of 25 shows 2.5 s; 0 leaves the box
        // unticked.
        m_readDelays = Query(kCmdReadDelays, false, kFlagsWithRetry, word, value);
        if (m_readDelays) {
            m_activationOn->setChecked(word != 0);
            m_deactivationOn->setChecked(value != 0);
            m_activationDelay->setText(platform::ToQString(platform::FormatDouble15(word * 0.1)));
            m_deactivationDelay->setText(platform::ToQString(platform::FormatDouble15(value * 0.1)));
        } else {
            failed += "\n- Aktivierungs- und Deaktivierungsverzögerung"_cp;
        }
    }
    if (m_hasEthernet) {
        uint32_t switches = 0;
        IVoskObjects* objects = g_pConfiguration->GetVoskObjects();
        // ReadSwitches reports success with 0. Bit 0 of the switches is the Ethernet sending.
        m_readEthernet = objects && objects->HasObject(m_module) && objects->ReadSwitches(m_module, switches) == 0;
        if (m_readEthernet) {
            m_ethernetOnDevice = (switches & 1u) != 0;
            m_ethernet->setChecked(m_ethernetOnDevice);
        } else {
            failed += "\n- Messwerte über Ethernet senden"_cp;
        }
    }
    if (!failed.empty())
        platform::ShowMessage(kReadFailed + failed, AppString(61377), platform::MB_OK | platform::MB_ICONWARNING);
}

// Brings the enabled states in line with the read results, the check boxes and the unlock flag;
// call it after a change to one of these. A parameter that could not be read stays disabled. The
// argument decides about the unlock button, which appears for standard line modules alone.
void CModuleParamDlg::UpdateLockedControls(bool showUnlock)
{
    const bool unlocked = g_bActivationControlsUnlocked;
    for (QWidget* w : std::initializer_list<QWidget*>{m_kl30, m_kl15, m_kl15Inverted, m_deactivationOn})
        w->setEnabled(unlocked && m_readMode);
    // This box depends on the delays and not on the mode, so its state from the loop above is
    // replaced.
    m_deactivationOn->setEnabled(unlocked && m_readDelays);
    m_unlock->setVisible(m_isStandardLine && showUnlock);
    m_switchId->setEnabled(m_switchOn->isChecked() && m_readSampleSwitch);
    m_extended->setEnabled(m_switchOn->isChecked() && m_readSampleSwitch);
    m_switchOn->setEnabled(m_readSampleSwitch);
    m_activationOn->setEnabled(m_readDelays);
    m_activationDelay->setEnabled(m_activationOn->isChecked() && m_readDelays);
    m_deactivationDelay->setEnabled(m_deactivationOn->isChecked() && unlocked && m_readDelays);
    m_led->setEnabled(m_readLed);
    m_ethernet->setEnabled(m_readEthernet);
}

// Cancelling the warning leaves everything locked. Confirming sets the flag first, because
// UpdateLockedControls reads it to enable the mode and deactivation controls.
void CModuleParamDlg::OnUnlock()
{
    CWarningDlg warning(AppString(IDS_WARNING_TEXT), "", this);
    if (AppDialogs().Exec(warning) != QDialog::Accepted)
        return;
    g_bActivationControlsUnlocked = true;
    UpdateLockedControls(false);
}

// Without a known starting value there is no preview, as reject would have nothing to put back.
void CModuleParamDlg::OnSlider()
{
    if (!m_preview->isChecked() || !m_readLed)
        return;
    // While actionTriggered is handled, sliderPosition already has the new position but value
    // still returns the old one.
    Send(kCmdSetLedIntensity, static_cast<uint16_t>(m_led->sliderPosition()), 0, kFlagsWithRetry);
    // Set whatever Send returned, so reject restores the value even if the module's reaction is
    // uncertain.
    m_previewSent = true;
}

// Checks and transfers without progress window or settle time. 0 stands for a refused entry and
// also for a module that no longer exists.
int CModuleParamDlg::Apply()
{
    Entries entries;
    return TakeEntries(entries) ? Transfer(entries) : 0;
}

int CModuleParamDlg::ApplyAndSettle(const char* title, bool settleAfterFailure)
{
    Entries entries;
    if (!TakeEntries(entries))
        return 0;
    // The commands and the module's settle time hold the program: its window
    // stands before the first command and answers until the wait is over. A
    // module that keeps its flag set is waited for by name, and "Abbrechen"
    // ends that wait as in every other module write.
    platform::WaitCursor wait;
    const platform::ScopedBusWork work(title, ModuleNameAt(m_module) + ": Modulparameter werden übernommen"_cp,
                                       platform::BusWorkPress::EndsWaits);
    const int result = Transfer(entries);
    // With a failed transfer, "Übernehmen" still waits the 3000 ms, since earlier commands may
    // have reached the module, while "Übernehmen und Schließen" returns at once. A wait ended by
    // the user is not followed by another one.
    if ((result == 1 || settleAfterFailure) && !work.GivenUp())
        platform::SleepMs(kSettleMs);
    return result;
}

// Stops at the first bad entry, before any command is sent. Groups that are missing or could not
// be read are not checked; their entries stay 0, and Transfer skips them under the same
// conditions.
bool CModuleParamDlg::TakeEntries(Entries& entries)
{
    const std::string caption = AppString(57344);
    auto refuse = [&caption](const std::string& text) {
        platform::ShowMessage(text, caption, platform::MB_OK | platform::MB_ICONWARNING);
        return false;
    };
    // 1. Entries.
    if (m_hasSampleSwitch && m_readSampleSwitch) {
        const bool on = m_switchOn->isChecked();
        // CAN identifiers have 29 bits in extended format and 11 in standard format, which gives
        // upper limits of 536870911 and 2047.
        const uint32_t limit = on && m_extended->isChecked() ? 0x1FFFFFFFu : 0x7FFu;
        int32_t id = 0;
        if (!platform::ParseInt32Strict(platform::FromQString(m_switchId->text()), id) || id < 0 ||
            static_cast<uint32_t>(id) > limit)
            return refuse(IntegerRangeText("CAN-ID", 0, limit));
        // The form the module's answer has in ReadParameters: 291 with "Extended" becomes
        // 0x80000123, without it 0x123, and switched off becomes 0.
        entries.switchId = on ? (static_cast<uint32_t>(id) | (m_extended->isChecked() ? 0x80000000u : 0u)) : 0;
    }
    if (m_hasActivation && m_readDelays) {
        double seconds = 0;
        if (m_activationOn->isChecked()) {
            if (!platform::ParseDoubleStrict(platform::FromQString(m_activationDelay->text()), seconds) ||
                seconds < 0 || seconds > 5)
                return refuse("Geben Sie f\xFCr \"Aktivierungsverz\xF6gerung (s)\" eine Zahl zwischen 0 und 5 ein.");
            // Converts to tenths by cutting off: 2.57 s becomes 25. The small addend keeps a
            // product that lands just below a whole number from losing a tenth.
            entries.activationTenths = static_cast<int32_t>(seconds * 10 + 1e-9);
        }
        if (m_isStandardLine && m_deactivationOn->isChecked()) {
            if (!platform::ParseDoubleStrict(platform::FromQString(m_deactivationDelay->text()), seconds) ||
                seconds < 0 || seconds > 1677721.5)
                return refuse(
                    "Geben Sie f\xFCr \"Deaktivierungsverz\xF6gerung (s)\" eine Zahl zwischen 0 und 1677721.5 ein.");
            entries.deactivationTenths =
                std::min<int32_t>(static_cast<int32_t>(seconds * 10 + 1e-9), kMaxDeactivationTenths);
        }
    }
    return true;
}

// Stops at the first failing step and returns that step's code. Commands sent before it are not
// taken back, and the store command at the end is then not reached. The entries must have passed
// TakeEntries, as no range is checked here.
int CModuleParamDlg::Transfer(const Entries& entries)
{
    CModule* m = ModuleAt(m_module);
    if (!m)
        return 0;
    // 2. Ethernet.
    if (m_hasEthernet && m_readEthernet && m_ethernet->isChecked() != m_ethernetOnDevice) {
        const bool on = m_ethernet->isChecked();
        if (!(on ? m->SetSwitchBit0On() : m->SetSwitchBit0Off())) {
            Report(on ? IDS_ETHERNET_ON_FAILED : IDS_ETHERNET_OFF_FAILED);
            return -4;
        }
        // Recorded at once, so that a retry after a later step failed does not switch again.
        m_ethernetOnDevice = on;
    }
    // 3. Sample-rate switch identifier.
    if (m_hasSampleSwitch && m_readSampleSwitch &&
        !Send(kCmdSampleRateSwitchId, 0, entries.switchId, kFlagsWithRetry)) {
        Report(IDS_SAMPLE_SWITCH_FAILED);
        return -1;
    }
    // 4. LED intensity.
    if (m_hasLed && m_readLed) {
        const int led = m_led->value();
        if (!Send(kCmdSetLedIntensity, static_cast<uint16_t>(led), 0, kFlagsWithRetry)) {
            Report(IDS_LED_FAILED);
            return -2;
        }
        // From here on the new intensity is the one reject would restore, and the preview counts
        // as settled: cancelling after an apply leaves the LEDs as applied. The configuration's
        // object is updated too, because ReadParameters takes the value from there at the next
        // opening.
        m_ledOnDevice = led;
        m_previewSent = false;
        if (CVoskModule* object = g_pConfiguration->GetVoskModuleList()->GetAt(m_module))
            object->Current().ledIntensity = static_cast<uint8_t>(led);
        MarkDocumentModified();
    }
    // 5. Activation conditions.
    if (m_hasActivation && m_readDelays) {
        // The delay travels in the 16-bit word, where its 50 tenths at most fit easily, and the
        // guard value takes the parameter.
        bool ok = Send(kCmdWriteActivationDelay, static_cast<uint16_t>(entries.activationTenths), kGuardActivationDelay,
                       kFlagsWithRetry);
        if (ok && m_isStandardLine) {
            // Word and parameter swap roles here: a deactivation delay of up to 16777215 tenths
            // needs the 32-bit parameter, so the guard goes into the word.
            ok = Send(kCmdWriteDeactivationDelay, kGuardDeactivationDelay,
                      static_cast<uint32_t>(entries.deactivationTenths), 0);
            const uint16_t mode = m_kl30->isChecked()           ? kModeKl30
                                  : m_kl15->isChecked()         ? kModeKl15
                                  : m_kl15Inverted->isChecked() ? kModeKl15Inverted
                                                                : kModeKl30;
            // The mode goes out last of the three and is left out if it could not be read.
            if (ok && m_readMode)
                ok = Send(kCmdWriteActivationMode, mode, kGuardActivationMode, 0);
        }
        if (!ok) {
            Report(IDS_ACTIVATION_FAILED);
            return -3;
        }
    }
    // 6. Store.
    if (!Send(kCmdStoreParameters, 0, 0, 0)) {
        Report(IDS_STORE_FAILED);
        return -5;
    }
    return 1;
}

// Closes the dialog after a complete transfer alone; a refused entry or a failed command leaves it
// open with the input intact.
void CModuleParamDlg::accept()
{
    if (ApplyAndSettle("Übernehmen und Schließen"_cp, false) == 1)
        QDialog::accept();
}

// Qt also comes here for Escape and for closing the window, so a preview is undone on those ways
// out too. The dialog closes whether or not the restoring command succeeds.
void CModuleParamDlg::reject()
{
    // Only a preview changed the LEDs: put back what the module held.
    if (m_hasLed && m_previewSent)
        Send(kCmdSetLedIntensity, static_cast<uint16_t>(m_ledOnDevice), 0, kFlagsWithRetry);
    QDialog::reject();
}
