/*
 * Shows and applies the program-wide settings, at two different moments. Clicks on the interface,
 * identifier base and DBC options write to the globals at once, so Cancel does not take them back;
 * search range, CCP search, SI units, module headers and bit rate wait for accept(). A new bit
 * rate passes the service password first, then goes to the modules on the bus and last to the PC's
 * interface, with a way back for the modules if the interface refuses. The channel dialog at the
 * end is opened from the hardware button and shares the same global settings.
 */
#include "app/GlobalSettingsDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "app/AppGlobals.h"
#include "app/KonfigView.h"
#include "app/MainFrame.h"
#include "app/ModuleBaudRateDlg.h"
#include "app/ServicePassword.h"
#include "app/TAV_KonfigApp.h"
#include "bus/CanBackends.h"
#include "bus/ModuleBus.h"
#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/Module.h"
#include "model/ModuleAt.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/PromptHooks.h"
#include "platform/ShellServices.h"
#include "widgets/AppDialogs.h"
#include "widgets/AppStrings.h"
#include "widgets/DialogControls.h"
#include "widgets/HelpChapters.h"
#include "widgets/HelpWindow.h"

namespace {

enum : uint32_t {
    IDS_NEW_SETTINGS_AFTER_RESTART = 61261,
    IDS_BAUD_COMMAND = 61384,
    IDS_RESTART_MODULES = 61386,
    IDS_NOT_ACCEPTED = 61383,
    IDS_NOT_SUPPORTED = 61388,
    IDS_CANNOT_CHANGE = 61389,
    IDS_TO_83K = 61390,
    IDS_COM_NAME = 61395,
    IDS_COM_HIGH = 61396,
};

// Also the entry shown for a stored rate that matches none of the listed ones, and the fallback in
// accept() when the combo box has no valid index.
constexpr int kDefaultRateIndex = 4; // 500 Kb/s

QRadioButton* Radio(QWidget* parent, int id, const QString& text)
{
    auto* r = NewControl<QRadioButton>(parent, id, text);
    // Groups are kept by hand: a click (never a change by code) runs the handler.
    r->setAutoExclusive(false);
    return r;
}

// A null `chosen` clears the whole group. setChecked() does not emit clicked, so the handlers
// connected to that signal do not run again from here.
template <typename Group> void CheckOnly(QRadioButton* chosen, const Group& group)
{
    for (QRadioButton* r : group)
        r->setChecked(r == chosen);
}
// A braced list gives the template nothing to deduce its type from, so this overload takes it. The
// explicit template argument below is needed: a plain call would pick this overload again and
// recurse without end.
void CheckOnly(QRadioButton* chosen, std::initializer_list<QRadioButton*> group)
{
    CheckOnly<std::initializer_list<QRadioButton*>>(chosen, group);
}

// Stands for the hidden "no hardware" radio and is what HardwareValueOf() returns for a radio that
// belongs to no interface.
constexpr int32_t kNoHardwareValue = 6;

// Interfaces with settings of their own, which "Hardware Konfiguration" opens
// (OnHardwareConfig): Vector's driver tool, the channel choice of Softing and
// Kvaser. Any other (PEAK, a back-end added to the table) has none, and the
// button is off while it is chosen rather than doing nothing when pressed.
bool HasHardwareSettings(int32_t activeCanHardware)
{
    return activeCanHardware == 1 || activeCanHardware == 2 || activeCanHardware == 4;
}

// The interface radios of the dialog as it always was keep their ids and
// places, by ACTIVE_CAN_HARDWARE value.
constexpr std::pair<int32_t, int> kKnownInterfaceRadios[] = {
    {4, CGlobalSettingsDlg::IDC_GLOBAL_KVASER},
    {1, CGlobalSettingsDlg::IDC_GLOBAL_VECTOR},
    {2, CGlobalSettingsDlg::IDC_GLOBAL_SOFTING},
    {3, CGlobalSettingsDlg::IDC_GLOBAL_PEAK},
};

// One choice per ACTIVE_CAN_HARDWARE value: those of the known radios in
// their places, then the table's further back-ends in table order.
std::vector<const CanBackendChoice*> InterfaceChoices()
{
    // Softing is put in by hand, ahead of the back-ends that come from the table. Since the first
    // choice with a given value wins below, a table entry with the same value would not replace
    // it.
    std::vector<const CanBackendChoice*> all{&kSoftingChoice};
    for (const CCanBackend* backend : CanBackendTable())
        all.push_back(&backend->Choice());
    std::vector<const CanBackendChoice*> choices;
    // Keeps the values unique: if two back-ends carry the value 1, the first gets the radio and
    // the second is dropped, because both would store the same setting.
    const auto taken = [&](int32_t value) {
        return std::any_of(choices.begin(), choices.end(),
                           [&](const CanBackendChoice* c) { return c->hardwareValue == value; });
    };
    // The outer loop sets the order on screen: 4, 1, 2, 3, whatever the order of the table. A
    // known value that no back-end offers gets no radio.
    for (const auto& [value, id] : kKnownInterfaceRadios)
        for (const CanBackendChoice* c : all)
            if (c->hardwareValue == value && !taken(value))
                choices.push_back(c);
    for (const CanBackendChoice* c : all)
        if (!taken(c->hardwareValue))
            choices.push_back(c);
    return choices;
}

CModuleBus* SettingsBus()
{
    return ModuleBusOf(g_pConfiguration);
}

} // namespace

// Command 160 with the rate's code to each of `modules`; the record of each
// module that took it gets the rate. 1 all done (or no such rate), -n failures.
int SendBitRate(const std::vector<int>& modules, int32_t bitsPerSecond, std::vector<int>* switched);

// Builds the controls, fills them from the globals and connects most handlers last. Filling them
// starts no handler, since clicked and activated are not emitted when code sets a value. Opening
// the dialog can still change one setting: the active interface is written back to
// activeCanHardware.
CGlobalSettingsDlg::CGlobalSettingsDlg(const std::string&, const std::string&, const std::string&, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(platform::ToQString("Globale Einstellungen"));
    auto* layout = new QGridLayout(this);

    // Left column: identifiers, bit rate, module header, identifier base, SI values.
    auto* left = new QVBoxLayout;
    auto* ccp = new QGridLayout;
    ccp->addWidget(new QLabel(platform::ToQString("CRO"), this), 0, 0);
    m_croEdit = NewControl<QLineEdit>(this, IDC_GLOBAL_CRO);
    ccp->addWidget(m_croEdit, 0, 1);
    ccp->addWidget(new QLabel(platform::ToQString("DTO"), this), 1, 0);
    m_dtoEdit = NewControl<QLineEdit>(this, IDC_GLOBAL_DTO);
    ccp->addWidget(m_dtoEdit, 1, 1);
    ccp->addWidget(new QLabel(platform::ToQString("Baudrate"), this), 2, 0);
    m_rateCombo = NewControl<QComboBox>(this, IDC_GLOBAL_BAUD_RATE);
    ccp->addWidget(m_rateCombo, 2, 1);
    ccp->addWidget(new QLabel(platform::ToQString("Datenformat"), this), 3, 0);
    m_formatCombo = NewControl<QComboBox>(this, IDC_GLOBAL_DATA_FORMAT);
    ccp->addWidget(m_formatCombo, 3, 1);
    ccp->addWidget(new QLabel(platform::ToQString("Sendemodus"), this), 4, 0);
    m_sendCombo = NewControl<QComboBox>(this, IDC_GLOBAL_SEND_MODE);
    ccp->addWidget(m_sendCombo, 4, 1);
    left->addLayout(ccp);
    m_croEdit->setReadOnly(true);
    m_dtoEdit->setReadOnly(true);
    // Both lists are for display while disabled. accept() compares their index with the one at
    // opening, so the module headers keep their byte order and send mode unless code moves the
    // selection.
    m_formatCombo->setEnabled(false);
    m_sendCombo->setEnabled(false);

    auto* idGroup = new QGroupBox(platform::ToQString("Identifier"), this);
    auto* idLayout = new QHBoxLayout(idGroup);
    m_decimal = Radio(idGroup, IDC_GLOBAL_ID_DECIMAL, StringText(62003));
    m_hex = Radio(idGroup, IDC_GLOBAL_ID_HEX, StringText(62004));
    idLayout->addWidget(m_decimal);
    idLayout->addWidget(m_hex);
    left->addWidget(idGroup);
    auto* valueGroup = new QGroupBox(platform::ToQString("Werteberechnung"), this);
    auto* valueLayout = new QVBoxLayout(valueGroup);
    m_siOnly = NewControl<QCheckBox>(valueGroup, IDC_GLOBAL_SI_ONLY, platform::ToQString("Nur SI-Werte zulassen"));
    valueLayout->addWidget(m_siOnly);
    left->addWidget(valueGroup);

    auto* searchGroup = new QGroupBox(platform::ToQString("Suchbereich Seriennummern"), this);
    auto* searchLayout = new QGridLayout(searchGroup);
    searchLayout->addWidget(new QLabel(platform::ToQString("Start"), searchGroup), 0, 0);
    m_searchStart = NewControl<QLineEdit>(searchGroup, IDC_GLOBAL_SEARCH_START);
    searchLayout->addWidget(m_searchStart, 0, 1);
    searchLayout->addWidget(new QLabel(platform::ToQString("Ende"), searchGroup), 1, 0);
    m_searchEnd = NewControl<QLineEdit>(searchGroup, IDC_GLOBAL_SEARCH_END);
    searchLayout->addWidget(m_searchEnd, 1, 1);
    m_ccpSearch =
        NewControl<QCheckBox>(searchGroup, IDC_GLOBAL_CCP_SEARCH, platform::ToQString("Nach CCP-Modulen suchen"));
    searchLayout->addWidget(m_ccpSearch, 2, 0, 1, 2);
    // Ten digits can exceed 32 bits, which is why accept() parses these fields as 64-bit numbers
    // before checking the range.
    m_searchStart->setMaxLength(10);
    m_searchEnd->setMaxLength(10);
    left->addWidget(searchGroup);
    left->addStretch();
    layout->addLayout(left, 0, 0);

    // Right column: interface, DBC options.
    auto* right = new QVBoxLayout;
    auto* hwGroup = new QGroupBox(platform::ToQString("Auswahl: CAN-Hardware"), this);
    auto* hwLayout = new QVBoxLayout(hwGroup);
    m_noHardware = Radio(hwGroup, IDC_GLOBAL_NO_HARDWARE, StringText(62005));
    // Hidden but still part of InterfaceRadios(): checking it through CheckOnly() leaves the
    // visible radios unchecked, which is how "no hardware" is shown.
    m_noHardware->hide();
    int furtherId = IDC_GLOBAL_FURTHER_INTERFACE;
    for (const CanBackendChoice* choice : InterfaceChoices()) {
        const QString caption =
            choice->captionId ? StringText(choice->captionId) : platform::ToQString(choice->caption);
        // Starts as the next spare id and is replaced when the value has a known radio. Still
        // being the spare id afterwards marks a further back-end, so the counter moves on: two
        // such back-ends get IDC_GLOBAL_FURTHER_INTERFACE and the id after it.
        int id = furtherId;
        for (const auto& [value, knownId] : kKnownInterfaceRadios)
            if (value == choice->hardwareValue)
                id = knownId;
        if (id == furtherId)
            ++furtherId;
        m_interfaces.push_back({Radio(hwGroup, id, caption), choice->hardwareValue});
    }
    for (QRadioButton* r : InterfaceRadios()) {
        hwLayout->addWidget(r);
        connect(r, &QRadioButton::clicked, this, [this, r] { OnInterface(r); });
    }
    m_hardwareConfig = NewButton(hwGroup, IDC_GLOBAL_HARDWARE_CONFIG, "Hardware  Konfiguration");
    hwLayout->addWidget(m_hardwareConfig);
    right->addWidget(hwGroup);

    auto* dbcGroup = new QGroupBox(platform::ToQString("CANdb-Format (.dbc)"), this);
    auto* dbcLayout = new QVBoxLayout(dbcGroup);
    m_speed = NewControl<QCheckBox>(dbcGroup, IDC_GLOBAL_DBC_SPEED,
                                    platform::ToQString("ZEBSpeed Daten in .dbc einfügen"_cp));
    m_gpsDms = NewControl<QCheckBox>(
        dbcGroup, IDC_GLOBAL_DBC_GPS_DMS,
        platform::ToQString("ZIVIVORivar Daten in .dbc einfügen(Länge u. Breite in °,sec,min)"_cp));
    m_gpsOne = NewControl<QCheckBox>(
        dbcGroup, IDC_GLOBAL_DBC_GPS_ONE,
        platform::ToQString("ZIVIVORivar Daten in .dbc einfügen (Länge u. Breite in einem Wert)"_cp));
    m_dbc1 = Radio(dbcGroup, IDC_GLOBAL_DBC_1, StringText(62010));
    m_dbc0 = Radio(dbcGroup, IDC_GLOBAL_DBC_0, StringText(62011));
    m_dbc2 = Radio(dbcGroup, IDC_GLOBAL_DBC_2, StringText(62012));
    for (QWidget* w : std::initializer_list<QWidget*>{m_speed, m_gpsDms, m_gpsOne, m_dbc1, m_dbc0, m_dbc2})
        dbcLayout->addWidget(w);
    right->addWidget(dbcGroup);
    right->addStretch();
    layout->addLayout(right, 0, 1);

    auto* buttons = new QHBoxLayout;
    auto* ok = NewButton(this, kIdOk, "OK");
    ok->setDefault(true);
    auto* cancel = NewButton(this, kIdCancel, "Abbrechen");
    auto* help = NewButton(this, kIdHelp3, "Hilfe");
    buttons->addStretch();
    for (QPushButton* b : {ok, cancel, help})
        buttons->addWidget(b);
    layout->addLayout(buttons, 1, 0, 1, 2);
    connect(ok, &QPushButton::clicked, this, &CGlobalSettingsDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    ConnectHelpButton(help, this, HelpChapter::kGlobalSettings);
    connect(m_hardwareConfig, &QPushButton::clicked, this, &CGlobalSettingsDlg::OnHardwareConfig);

    // --- initial values ---
    GlobalSettings& g = g_GlobalSettings;
    m_ccpSearch->setChecked(g.ccpSearchEnabled != 0);
    m_siOnly->setChecked(g_bForceSiUnits);
    // An interface that is not ready cannot be clicked, but its radio may still be checked by code
    // below.
    for (const InterfaceRadio& r : m_interfaces)
        r.radio->setEnabled(CanHardwareReady(r.value));
    // The flags of the interface in use come before the stored value. If no flag is set, a stored
    // 6 selects the hidden radio, and with another stored value `active` stays null and no radio
    // is checked.
    QRadioButton* active = nullptr;
    if (const CanBackendChoice* first = ReadActiveCanFlags().First()) {
        for (const InterfaceRadio& r : m_interfaces)
            if (r.value == first->hardwareValue)
                active = r.radio;
        // Brings the setting in line with the interface in use, and this stays so after Cancel.
        g.activeCanHardware = first->hardwareValue;
    } else if (g.activeCanHardware == kNoHardwareValue) {
        active = m_noHardware;
    }
    CheckOnly(active, InterfaceRadios());
    // With no interface active the button helps with a channel that could not be opened.
    m_hardwareConfig->setEnabled(!active || active == m_noHardware || HasHardwareSettings(HardwareValueOf(active)));

    m_speed->setChecked(g.zebSpeedDbc != 0);
    // One number feeds two check boxes: 1 is degrees, minutes and seconds, 2 is one value, and 0
    // leaves both off. They can therefore never both be checked from here.
    m_gpsDms->setChecked(g.zebGpsDbc == 1);
    m_gpsOne->setChecked(g.zebGpsDbc == 2);
    CheckOnly(g_bIdentifierHex ? m_hex : m_decimal, {m_decimal, m_hex});
    // A stored format other than 0, 1 or 2 ends in the null pointer and leaves the three radios
    // unchecked.
    CheckOnly(g.dbcFormat == 0   ? m_dbc0
              : g.dbcFormat == 1 ? m_dbc1
              : g.dbcFormat == 2 ? m_dbc2
                                 : nullptr,
              {m_dbc0, m_dbc1, m_dbc2});
    m_croEdit->setText(platform::ToQString(FormatGlobalHex(g.croId)));
    m_dtoEdit->setText(platform::ToQString(FormatGlobalHex(g.dtoId)));
    m_searchStart->setText(QString::number(g.searchModulStartId));
    m_searchEnd->setText(QString::number(g.searchModulEndId));
    m_searchStart->setEnabled(m_ccpSearch->isChecked());
    m_searchEnd->setEnabled(m_ccpSearch->isChecked());

    // The entries are added in the order of kCanBitRates, so the combo index is also the row
    // number; accept() relies on that when it looks up the rate.
    int rateIndex = kDefaultRateIndex;
    for (int i = 0; i < 6; ++i) {
        m_rateCombo->addItem(platform::ToQString(kCanBitRates[i].text));
        if (kCanBitRates[i].bitsPerSecond == g.canBusBaudrate)
            rateIndex = i;
    }
    m_rateCombo->setCurrentIndex(rateIndex);
    // Two copies with different lives: m_rememberedRate follows each choice the password has
    // allowed, while m_rateAtOpening stays fixed so that accept() can tell whether the rate was
    // changed.
    m_rememberedRate = m_rateAtOpening = rateIndex;

    m_sendCombo->addItems(
        {platform::ToQString("free"), platform::ToQString("syn&Master"), platform::ToQString("syn&Slave")});
    m_formatCombo->addItems({platform::ToQString("Intel"), platform::ToQString("Motorola")});
    // The view's selection is used when the main window and its view exist; otherwise the shell
    // service is asked.
    const int selected = theApp && theApp->GetMainFrame() && theApp->GetMainFrame()->GetView()
                             ? theApp->GetMainFrame()->GetView()->GetSelectedModule()
                             : ShellServices().GetSelectedModule();
    const CModule* m = ModuleAt(selected);
    // Without a selected module the lists show "free" and "Intel". Send mode 1 gives index 0, 2
    // gives index 1 and other values give index 2; a byte order other than 1 shows as "Motorola".
    const int sendMode = m ? m->Header().GetSendMode() : 1;
    m_sendCombo->setCurrentIndex(sendMode == 1 ? 0 : sendMode == 2 ? 1 : 2);
    m_formatCombo->setCurrentIndex(!m || m->Header().GetByteOrder() == 1 ? 0 : 1);
    m_formatAtOpening = m_formatCombo->currentIndex();
    m_sendAtOpening = m_sendCombo->currentIndex();

    // --- immediate handlers ---
    connect(m_speed, &QCheckBox::clicked, this, [](bool on) { g_GlobalSettings.zebSpeedDbc = on ? 1 : 0; });
    // The two GPS boxes exclude each other. Unchecking the other one by code emits no clicked, so
    // its handler does not run and cannot set zebGpsDbc back to 0 after this one has written its
    // value.
    connect(m_gpsDms, &QCheckBox::clicked, this, [this](bool on) {
        g_GlobalSettings.zebGpsDbc = on ? 1 : 0;
        if (on)
            m_gpsOne->setChecked(false);
    });
    connect(m_gpsOne, &QCheckBox::clicked, this, [this](bool on) {
        g_GlobalSettings.zebGpsDbc = on ? 2 : 0;
        if (on)
            m_gpsDms->setChecked(false);
    });
    for (QRadioButton* r : {m_decimal, m_hex})
        connect(r, &QRadioButton::clicked, this, [this, r] {
            CheckOnly(r, {m_decimal, m_hex});
            // The flag has to be set before the repaint, so that the module list is drawn with the
            // new base.
            g_bIdentifierHex = r == m_hex ? 1 : 0;
            ShellServices().RepaintModuleList();
        });
    for (QRadioButton* r : {m_dbc0, m_dbc1, m_dbc2})
        connect(r, &QRadioButton::clicked, this, [this, r] {
            CheckOnly(r, {m_dbc0, m_dbc1, m_dbc2});
            g_GlobalSettings.dbcFormat = r == m_dbc0 ? 0 : r == m_dbc1 ? 1 : 2;
        });
    connect(m_ccpSearch, &QCheckBox::clicked, this, [this](bool on) {
        m_searchStart->setEnabled(on);
        m_searchEnd->setEnabled(on);
    });
    // activated: also a confirmation of the rate shown asks for the password.
    connect(m_rateCombo, &QComboBox::activated, this, &CGlobalSettingsDlg::OnBaudRateChosen);
}

CGlobalSettingsDlg::~CGlobalSettingsDlg() = default;

// The result of Exec() is not needed, because the click handlers and accept() have written the
// settings by the time it returns. Without a selected module, fixed texts stand in for its names
// and serial.
void CGlobalSettingsDlg::OnGlobalSettings()
{
    const int selected = theApp && theApp->GetMainFrame() && theApp->GetMainFrame()->GetView()
                             ? theApp->GetMainFrame()->GetView()->GetSelectedModule()
                             : -1;
    const CModule* m = ModuleAt(selected);
    CGlobalSettingsDlg dialog(m ? m->GetDesignation() : "Text1", m ? m->GetUserName() : "Text2",
                              m ? m->GetSerialNumberText() : "Text3", nullptr);
    AppDialogs().Exec(dialog);
    if (theApp && theApp->GetMainFrame())
        theApp->GetMainFrame()->SetStatusText(QStringLiteral("New Text in StatusBar"));
}

// Null and the hidden radio are not in m_interfaces, so both give kNoHardwareValue.
int32_t CGlobalSettingsDlg::HardwareValueOf(const QRadioButton* radio) const
{
    for (const InterfaceRadio& r : m_interfaces)
        if (r.radio == radio)
            return r.value;
    return kNoHardwareValue;
}

std::vector<QRadioButton*> CGlobalSettingsDlg::InterfaceRadios() const
{
    std::vector<QRadioButton*> radios{m_noHardware};
    for (const InterfaceRadio& r : m_interfaces)
        radios.push_back(r.radio);
    return radios;
}

// Takes effect at the click: the value is stored and the interface is switched before OK. The
// settings button then follows the new value.
void CGlobalSettingsDlg::OnInterface(QRadioButton* chosen)
{
    CheckOnly(chosen, InterfaceRadios());
    const int32_t value = HardwareValueOf(chosen);
    g_GlobalSettings.activeCanHardware = value;
    UseCanHardware(value);
    m_hardwareConfig->setEnabled(HasHardwareSettings(value));
}

void CGlobalSettingsDlg::OnHardwareConfig()
{
    // By the first that holds: an active interface before the flags of a
    // channel that could not be opened.
    const auto active = [](CanBackendKind kind) {
        const CCanBackend* backend = CanBackendOf(kind);
        return backend && backend->Active();
    };
    // -1 together with a false `vectorTool` means there is nothing to open, and the press ends
    // without a dialog. The order of the tests decides: with Kvaser active and
    // g_VectorChannelMissing set, the Kvaser channel dialog opens and not the Vector tool. Softing
    // has a flag of its own here instead of a back-end lookup.
    int channelMode = -1; // 1 Softing, 0 Kvaser
    bool vectorTool = false;
    if (active(CanBackendKind::VectorCan) || active(CanBackendKind::VectorXl))
        vectorTool = true;
    else if (g_UseSofting)
        channelMode = 1;
    else if (active(CanBackendKind::Kvaser))
        channelMode = 0;
    else if (g_VectorChannelMissing)
        vectorTool = true;
    else if (g_KvaserChannelMissing)
        channelMode = 0;
    if (vectorTool) {
        // The Vector configuration tool is found through the search path.
        if (!AppDialogs().StartDetached(QStringLiteral("vcanconf"), {}))
            platform::ShowMessage("Das Konfigurationsprogramm des CAN-Treibers \"vcanconf\" wurde nicht gefunden "
                                  "(gesucht im Programmsuchpfad PATH).",
                                  AppString(IDS_FEHLER), platform::MB_OK | platform::MB_ICONERROR);
        return;
    }
    if (channelMode < 0)
        return;
    CCanChannelDlg dialog(channelMode, this);
    AppDialogs().Exec(dialog);
}

// A refused password puts back the last allowed choice, not the one at opening: from index 4 to 2
// with the password, then to 3 without it, the list returns to 2. Setting the index by code emits
// no activated, so the question is not asked twice.
void CGlobalSettingsDlg::OnBaudRateChosen()
{
    if (!AskServicePassword(this))
        m_rateCombo->setCurrentIndex(m_rememberedRate);
    m_rememberedRate = m_rateCombo->currentIndex();
}

// Works in two passes. The first asks the modules found on the bus whether they can take the rate,
// and a single one that cannot ends the call with -1 before a command has gone out; otherwise part
// of the bus would change and the rest stay behind. The second pass sends. Without a configuration
// there is nothing to do, which counts as success.
int CGlobalSettingsDlg::SetBaudRateInAllModules(int32_t bitsPerSecond, std::vector<int>* switched)
{
    if (!g_pConfiguration)
        return 1;
    const int n = g_pConfiguration->GetModuleCount();
    for (int i = 0; i < n; ++i) {
        const CModule* m = g_pConfiguration->GetModule(i);
        if (!m->IsFoundOnBus())
            continue;
        const bool refused = !m->SupportsCanBaudrateChange();
        // The 83300 bit/s ability matters for that rate alone. `refused` also selects the message:
        // the baud rate command as a whole, or just the change to 83.3 kbit/s.
        if (refused || (!m->Supports83kBaud() && bitsPerSecond == 83300)) {
            platform::ShowMessage(ModuleMessage(IDS_NOT_SUPPORTED, m->GetSerialNumber(),
                                                AppString(refused ? IDS_BAUD_COMMAND : IDS_TO_83K)) +
                                      " " + AppString(IDS_CANNOT_CHANGE),
                                  AppString(IDS_FEHLER), platform::MB_OK | platform::MB_ICONERROR);
            return -1;
        }
    }
    std::vector<int> onBus;
    for (int i = 0; i < n; ++i)
        if (g_pConfiguration->GetModule(i)->IsFoundOnBus())
            onBus.push_back(i);
    return SendBitRate(onBus, bitsPerSecond, switched);
}

// A failure does not stop the loop: with five modules of which two fail, the result is -2 and the
// other three are listed in `switched`. The entries of `modules` must be valid indexes of the
// existing configuration, since they are used unchecked.
int SendBitRate(const std::vector<int>& modules, int32_t bitsPerSecond, std::vector<int>* switched)
{
    const CanBitRate* row = nullptr;
    for (const CanBitRate& r : kCanBitRates)
        if (!row && r.bitsPerSecond == bitsPerSecond)
            row = &r;
    // Nothing is sent for a rate outside the table, yet the result is 1. A caller that must know
    // whether commands went out has to check the table itself, as ApplyBitRate() does for the old
    // rate.
    if (!row)
        return 1;
    int failures = 0;
    for (int i : modules) {
        CModule* m = g_pConfiguration->GetModule(i);
        CModuleBus* bus = SettingsBus();
        const bool sent = bus && bus->SendCommandRecord(i, kCmdSetCanBitRate, row->code, BitRateParameter(row->code),
                                                        nullptr, 0) >= 0;
        // Both steps must succeed before the module's record gets the new rate: the command has to
        // be accepted, and then the write flag set. A module that fails either one keeps its
        // recorded rate and is counted as a failure.
        if (sent && bus->SetWriteFlag(i, 1, kBusShowFailure) == 1) {
            m->SetModuleCanBaudrate(bitsPerSecond);
            if (switched)
                switched->push_back(i);
            continue;
        }
        ++failures;
        platform::ShowMessage(ModuleMessage(IDS_NOT_ACCEPTED, m->GetSerialNumber(), AppString(IDS_BAUD_COMMAND)),
                              AppString(IDS_FEHLER), platform::MB_OK | platform::MB_ICONERROR);
    }
    return failures == 0 ? 1 : -failures;
}

// The modules are told first, while the PC still talks to them at the old rate; the PC's interface
// changes afterwards. g_pConfiguration must exist, which accept() makes sure of. The old rate is
// read at the start for the way back and for the report.
void CGlobalSettingsDlg::ApplyBitRate(int32_t bitsPerSecond)
{
    const int32_t oldRate = g_GlobalSettings.canBusBaudrate;
    std::vector<int> switched;
    // A result other than 1 has already been reported by a message box, so the call ends here
    // without another one, and the PC's rate is not touched.
    if (SetBaudRateInAllModules(bitsPerSecond, &switched) != 1)
        return;
    if (g_pConfiguration->SetCanBaudrate(bitsPerSecond, true) == 1) {
        platform::ShowMessage(AppString(IDS_RESTART_MODULES), AppString(IDS_HINWEIS), platform::MB_OK);
        return;
    }
    // The PC's interface kept its rate: the modules that switched go back to
    // it, so that bus and PC still agree after the restart.
    std::string report = "Die CAN-Schnittstelle des PCs hat die neue Baudrate nicht übernommen; die Baudrate "
                         "bleibt "_cp +
                         std::to_string(oldRate) + " bit/s.";
    std::vector<int> restored;
    bool restoredAll = true;
    if (!switched.empty()) {
        // Needed because SendBitRate() answers 1 for a rate it does not know, without sending.
        // Without this test the report would claim that the modules went back to a rate that was
        // never sent.
        const bool inTable = std::any_of(std::begin(kCanBitRates), std::end(kCanBitRates),
                                         [oldRate](const CanBitRate& r) { return r.bitsPerSecond == oldRate; });
        restoredAll = inTable && SendBitRate(switched, oldRate, &restored) == 1;
    }
    if (!switched.empty()) {
        if (restoredAll) {
            report += "\nDie Module wurden auf die bisherige Baudrate zurückgestellt."_cp;
        } else {
            report += "\nDiese Module arbeiten nach ihrem Neustart mit " + std::to_string(bitsPerSecond) + " bit/s:";
            // Names the modules that took the new rate but not the old one again: with `switched`
            // 0, 2, 3 and `restored` 0, 3, the serial of module 2 is listed.
            for (int i : switched)
                if (std::find(restored.begin(), restored.end(), i) == restored.end())
                    report += " " + g_pConfiguration->GetModule(i)->GetSerialNumberText();
        }
    }
    platform::ShowMessage(report, AppString(IDS_FEHLER), platform::MB_OK | platform::MB_ICONERROR);
}

// Applies what has waited for OK. A search limit out of range is not reported; the stored value
// stays in its place.
void CGlobalSettingsDlg::accept()
{
    GlobalSettings& g = g_GlobalSettings;
    // Serial number 0 is allowed as a limit in start mode 1 alone.
    const int minStart = g_nStartMode == 1 ? 0 : 1;
    int64_t start = platform::ParseLeadingInt64(platform::FromQString(m_searchStart->text()));
    int64_t end = platform::ParseLeadingInt64(platform::FromQString(m_searchEnd->text()));
    if (start >= minStart && start <= 65535)
        g.searchModulStartId = static_cast<int32_t>(start);
    if (end >= minStart && end <= 65534)
        g.searchModulEndId = static_cast<int32_t>(end);
    // Keeps the range at least two numbers wide and in rising order. Start and end 100 become 100
    // to 101. Start 65535 with end 65534 is swapped to 65534 to 65535; that end is above the input
    // limit, so it is kept at the next OK, and a start of 65535 then meets it and is lowered to
    // 65534.
    if (g.searchModulStartId == g.searchModulEndId) {
        if (g.searchModulEndId < 65535)
            ++g.searchModulEndId;
        else
            --g.searchModulStartId;
    }
    if (g.searchModulStartId > g.searchModulEndId)
        std::swap(g.searchModulStartId, g.searchModulEndId);

    const int rateIndex = m_rateCombo->currentIndex();
    const int32_t rate = kCanBitRates[rateIndex >= 0 && rateIndex <= 5 ? rateIndex : kDefaultRateIndex].bitsPerSecond;

    if (g_pConfiguration) {
        const bool formatChosen = m_formatCombo->currentIndex() != m_formatAtOpening;
        const bool sendChosen = m_sendCombo->currentIndex() != m_sendAtOpening;
        const uint8_t format = m_formatCombo->currentIndex() == 1 ? 2 : 1;
        const int sendIndex = m_sendCombo->currentIndex();
        // Both synchronous entries lead to the same result: the modules first get 3, and one of
        // them is raised to 2 after the loop.
        const uint8_t send = (sendIndex == 1 || sendIndex == 2) ? 3 : 1;
        int master = -1;
        for (int i = 0; i < g_pConfiguration->GetModuleCount(); ++i) {
            CModule* m = g_pConfiguration->GetModule(i);
            if (formatChosen)
                m->Header().SetByteOrder(format);
            if (sendChosen)
                m->Header().SetSendMode(send);
            // Finds the module with the lowest serial number; among equal ones the first stays.
            // With serials 30, 12 and 25, module 12 gets send mode 2 and the others keep 3.
            if (master < 0 || m->GetSerialNumber() < g_pConfiguration->GetModule(master)->GetSerialNumber())
                master = i;
        }
        if (sendChosen && send == 3 && master >= 0)
            g_pConfiguration->GetModule(master)->Header().SetSendMode(2);

        // An unchanged choice leaves the stored rate alone: the list cannot show every rate a file may hold.
        if (rateIndex != m_rateAtOpening)
            ApplyBitRate(rate);
        // Comes after the header and rate changes, and also runs when neither was changed.
        g_pConfiguration->ReinitXcpAccess();
    }
    g.ccpSearchEnabled = m_ccpSearch->isChecked() ? 1 : 0;
    g_bForceSiUnits = m_siOnly->isChecked();
    // OK marks the document as modified even if no entry differs from before.
    MarkDocumentModified();
    QDialog::accept();
}

// Mode 1 edits the Softing channel, another mode the Kvaser channel. The bit rate group is
// disabled and has no handlers, so the two channel radios are the only choice here.
CCanChannelDlg::CCanChannelDlg(int mode, QWidget* parent) : QDialog(parent), m_mode(mode)
{
    setWindowTitle(platform::ToQString("Einstellungen"));
    auto* layout = new QVBoxLayout(this);
    auto* channels = new QGroupBox(platform::ToQString("Kanalauswahl"), this);
    auto* channelLayout = new QVBoxLayout(channels);
    auto* first = Radio(channels, IDC_CHANNEL_CAN1, platform::ToQString("Kanal 1 (CAN1)"));
    auto* second = Radio(channels, IDC_CHANNEL_CAN2, platform::ToQString("Kanal 2 (CAN2)"));
    channelLayout->addWidget(first);
    channelLayout->addWidget(second);
    layout->addWidget(channels);
    auto* rates = new QGroupBox(platform::ToQString("Baudrate"), this);
    auto* rateLayout = new QVBoxLayout(rates);
    for (auto [id, text] : {std::pair{IDC_CHANNEL_1M, "1MBaud"},
                            {IDC_CHANNEL_500K, "500kBaud"},
                            {IDC_CHANNEL_250K, "250kBaud"},
                            {IDC_CHANNEL_125K, "125kBaud"}})
        rateLayout->addWidget(Radio(rates, id, platform::ToQString(text)));
    rates->setEnabled(false);
    layout->addWidget(rates);
    auto* buttons = new QHBoxLayout;
    auto* ok = NewButton(this, kIdOk, "OK");
    ok->setDefault(true);
    auto* cancel = NewButton(this, kIdCancel, "Abbruch");
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &CCanChannelDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The reference picks the setting to work on. It is set from the matching channel-1 flag when
    // the dialog opens: a non-zero flag gives channel 1, zero gives channel 2, whatever number was
    // stored before.
    int32_t& channel = mode == 1 ? g_GlobalSettings.softingChannel : g_GlobalSettings.kvaserChannel;
    const bool firstChannel = mode == 1 ? g_GlobalSettings.softingChannel1 != 0 : g_GlobalSettings.kvaserChannel1 != 0;
    channel = firstChannel ? 1 : 2;
    m_choice = channel;
    CheckOnly(firstChannel ? first : second, {first, second});
    for (QRadioButton* r : {first, second})
        connect(r, &QRadioButton::clicked, this, [=, this] {
            CheckOnly(r, {first, second});
            m_choice = r == first ? 1 : 2;
            // A click on the channel already selected counts as well, so the message at OK can
            // appear without a different channel.
            m_changed = true;
        });
}

CCanChannelDlg::~CCanChannelDlg() = default;

// Stores the channel before the message is shown. Without a click, m_choice still holds the value
// from the constructor, so the setting is written back unchanged and no message appears.
void CCanChannelDlg::accept()
{
    (m_mode == 1 ? g_GlobalSettings.softingChannel : g_GlobalSettings.kvaserChannel) = m_choice;
    if (m_changed)
        platform::ShowMessage(AppString(IDS_NEW_SETTINGS_AFTER_RESTART), "ACHTUNG",
                              platform::MB_OK | platform::MB_ICONWARNING);
    QDialog::accept();
}
