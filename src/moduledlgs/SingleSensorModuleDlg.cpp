#include "moduledlgs/SingleSensorModuleDlg.h"

#include <QGroupBox>
#include <QPushButton>
#include <cstring>
#include <map>
#include <vector>

#include "bus/CcpModuleJobs.h"
#include "bus/ModuleBus.h"
#include "bus/ReceiveThread.h"
#include "calibration/FlowCharacteristicIo.h"
#include "model/Configuration.h"
#include "model/FlowCalibrationBlock.h"
#include "model/GlobalSettings.h"
#include "model/GridTransfer.h"
#include "model/Module.h"
#include "model/ModuleAt.h"
#include "model/ModuleKinds.h"
#include "model/ModuleName.h"
#include "model/VoskModule.h"
#include "model/VoskModuleList.h"
#include "modulegrids/FlowRateGrid.h"
#include "platform/BusWork.h"
#include "platform/Cp1252Literal.h"
#include "platform/PromptHooks.h"
#include "platform/WaitLook.h"
#include "widgets/DialogControls.h"
#include "widgets/HelpChapters.h"

namespace {
// Sensor command words: item i of characteristic k is 0x2000 + 256 k + i.
constexpr uint16_t kReadItem = 0x2000;
enum : uint16_t { kItemSerial = 0, kItemViscosity = 1, kItemInfo = 2, kItemDate = 3, kItemMaximum = 4, kItemCount = 6 };

std::map<int, CSingleSensorModuleDlg::CharacteristicEditor>& Editors()
{
    static std::map<int, CSingleSensorModuleDlg::CharacteristicEditor> editors;
    return editors;
}

uint16_t ItemCommand(int k, uint16_t item)
{
    return static_cast<uint16_t>(kReadItem + 256 * k + item);
}

// Two 32-bit words as 4 + 4 characters (little-endian bytes) up to the first NUL.
std::string WordsAsText(uint32_t first, uint32_t second)
{
    char bytes[8];
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<char>(first >> (8 * i));
        bytes[4 + i] = static_cast<char>(second >> (8 * i));
    }
    return std::string(bytes, strnlen(bytes, sizeof bytes));
}

constexpr const char* kTransferFailed = "die \xDC"
                                        "bertragung ist fehlgeschlagen.";

// The one word for a read of the characteristics that broke off, `why` it did.
void SayNotRead(int moduleIndex, const char* why)
{
    platform::ShowMessage(ModuleNameAt(moduleIndex) + ":\nDie Kennlinien wurden nicht gelesen: " + why,
                          AppString(61377), platform::MB_OK | platform::MB_ICONWARNING);
}

} // namespace

int SingleSensorSubtype(const std::string& designation)
{
    return KindSensorSubtype(designation);
}

void CSingleSensorModuleDlg::SetCharacteristicEditor(int subtype, CharacteristicEditor editor)
{
    Editors()[subtype] = std::move(editor);
}

CSingleSensorModuleDlg::CSingleSensorModuleDlg(int moduleIndex, const QString& designation, const QString& userName,
                                               const QString& serialText, QWidget* parent)
    : CModuleDlg(parent), m_designation(designation), m_moduleIndex(moduleIndex),
      m_subtype(SingleSensorSubtype(designation.toStdString()))
{
    BuildTemplate();
    // The read of the characteristics opens its own window.
    for (FlowCharacteristicHeader& h : m_headers)
        h.pointCount = FlowCharacteristicHeader::kNotRead;
    LoadCharacteristics();

    const int kind = m_subtype == 0 ? CFlowRateGrid::kFlowSensor : m_subtype;
    m_grid = new CFlowRateGrid(moduleIndex, kind);
    g_pFlowRateGrid = m_grid;
    m_grid->AttachToDialogItem(this, IDC_SINGLE_GRID);
    m_grid->SetCharacteristicTable(m_headers.data());
    m_grid->UpdateCharacteristicColumn();

    SetModuleCaption(designation, serialText, userName);
    AddAdjustButton();
    m_gridMap = {{IDC_SINGLE_GRID, m_grid}};
    m_buttonRow = {IDC_SINGLE_WRITE, IDC_SINGLE_APPLY, kIdCancel, IDC_SINGLE_HELP};
    if (Control(IDC_SINGLE_ADJUST))
        m_buttonRow.push_back(IDC_SINGLE_ADJUST);
    ArrangeControls();

    static constexpr uint16_t kKinds[] = {11, 11, 14, 15};
    m_moduleKind = kKinds[m_subtype];
    StartLiveDisplay(5000);
}

CSingleSensorModuleDlg::~CSingleSensorModuleDlg()
{
    EndLiveDisplay();
    DeleteOwnedGrid(m_grid, g_pFlowRateGrid);
}

void CSingleSensorModuleDlg::BuildTemplate()
{
    NewButton(this, kIdCancel, "Abbrechen")->setGeometry(DluRect(112, 77, 74, 15));
    NewButton(this, IDC_SINGLE_APPLY, "Einstellungen übernehmen"_cp)->setGeometry(DluRect(7, 77, 92, 15));
    NewControl<QGroupBox>(this, IDC_SINGLE_GRID, QStringLiteral("grid_sensor_kq"))->setGeometry(DluRect(7, 7, 525, 64));
    NewButton(this, IDC_SINGLE_HELP, "Hilfe")->setGeometry(DluRect(456, 77, 50, 14));
    NewButton(this, IDC_SINGLE_WRITE, "Einstellungen schreiben")->setGeometry(DluRect(327, 77, 117, 14));
    resize(DluRect(0, 0, 539, 98).size());
    setWindowTitle(QStringLiteral("SensorKQ_648207"));

    auto button = [this](int id) { return qobject_cast<QPushButton*>(Control(id)); };
    connect(button(kIdCancel), &QPushButton::clicked, this, &QDialog::reject);
    connect(button(IDC_SINGLE_APPLY), &QPushButton::clicked, this, [this] { OnApply(); });
    connect(button(IDC_SINGLE_WRITE), &QPushButton::clicked, this, [this] { OnWrite(); });
    // The flow and clock modules of the second family have a chapter of their own.
    ConnectHelp(button(IDC_SINGLE_HELP),
                m_subtype >= 2 ? HelpChapter::kFlowRateModule : HelpChapter::kSingleSensorModule);
}

void CSingleSensorModuleDlg::AddAdjustButton()
{
    // Unlike the other module dialogs, every service start mode has it.
    if (g_nStartMode == 0)
        return;
    QPushButton* adjust = PlaceCalibrationButton(IDC_SINGLE_ADJUST, IDC_SINGLE_WRITE);
    connect(adjust, &QPushButton::clicked, this, [this] { OnAdjust(); });
}

void CSingleSensorModuleDlg::LoadCharacteristics()
{
    if (m_subtype == 1)
        ReadSensorCharacteristics();
    else if (m_subtype == 2)
        ReadFlowRateCharacteristics();
}

void CSingleSensorModuleDlg::ReadSensorCharacteristics()
{
    CModule* module = ModuleAt(m_moduleIndex);
    CModuleBus* bus = ModuleBusOf(g_pConfiguration);
    uint16_t station = 0;
    if (!module || !bus || !ParseStationText(module->GetSerialNumberText(), station))
        return;
    CCcpModuleJobs& ccp = bus->Ccp();
    CCcpModuleJobs::ReloadTimeOut("100");
    int32_t last = kJobDone;
    bool givenUp = false;
    {
        // A sensor that keeps a command's flag set holds each command for its
        // time-out: the window names the wait, and "Abbrechen" ends it.
        const platform::ScopedBusWork work("Kennlinien lesen", ModuleNameAt(m_moduleIndex) + " wird gelesen",
                                           platform::BusWorkPress::EndsWaits);
        // Without a connection the headers stay "not read".
        if (!ccp.Connect(station, g_GlobalSettings.timeOut))
            return;
        int k = 0;
        for (; k < FlowCharacteristicHeader::kCount; ++k) {
            FlowCharacteristicHeader& h = m_headers[static_cast<size_t>(k)];
            h.pointCount = 0;
            h.fullScale &= 0xFFFF0000u;
            h.viscosity = 0.0f;
            uint16_t count = 0;
            // A failed command ends the read rather than waiting on a module
            // that stopped answering.
            last = ccp.SensorCommand(ItemCommand(k, kItemCount), &count, nullptr, nullptr);
            if (last != kJobDone)
                break;
            h.pointCount = count > 32 ? 0 : count;
            if (h.pointCount == 0)
                continue;
            uint32_t first = 0;
            uint32_t second = 0;
            const auto item = [&](uint16_t which, uint16_t* word, uint32_t* p1, uint32_t* p2) {
                last = ccp.SensorCommand(ItemCommand(k, which), word, p1, p2);
                return last == kJobDone;
            };
            if (item(kItemSerial, nullptr, &first, nullptr))
                h.serialNumber = first;
            if (item(kItemViscosity, nullptr, &first, nullptr))
                std::memcpy(&h.viscosity, &first, sizeof h.viscosity);
            if (item(kItemInfo, nullptr, &first, &second))
                h.additionalInfo = WordsAsText(first, second);
            if (item(kItemDate, nullptr, &first, &second))
                h.calibrationDate = WordsAsText(first, second);
            uint16_t maximum = 0;
            if (item(kItemMaximum, &maximum, nullptr, nullptr))
                h.fullScale = (h.fullScale & 0xFFFF0000u) | maximum;
            // A sensor that keeps the flag set answers no further item.
            if (last == kJobTimeout)
                break;
        }
        // A characteristic whose read broke off is shown as such, not as
        // empty or under its list name.
        for (; k < FlowCharacteristicHeader::kCount; ++k)
            if (last != kJobDone)
                m_headers[static_cast<size_t>(k)].pointCount = FlowCharacteristicHeader::kReadFailed;
        EndSensorCommands(ccp, last);
        ccp.DisconnectStation(station, 0);
        givenUp = work.GivenUp();
    }
    // One word for a read that broke off (none after "Abbrechen").
    if (last != kJobDone && !givenUp)
        SayNotRead(m_moduleIndex, last == kJobTimeout ? "das Modul hat das Schreibflag nicht zur\xFC"
                                                        "ckgesetzt."
                                                      : kTransferFailed);
}

void CSingleSensorModuleDlg::ReadFlowRateCharacteristics()
{
    CModuleBus* bus = ModuleBusOf(g_pConfiguration);
    CVoskFlowModule* flow = GetVoskFlowModule(m_moduleIndex);
    if (!bus || !flow)
        return;
    bool read = false;
    bool givenUp = false;
    bool lateConnection = false;
    {
        // The block takes hundreds of exchanges: the window names the module
        // and the wait for it, bounded by its time-out, and "Abbrechen" ends it.
        const platform::ScopedBusWork work("Kennlinien lesen", ModuleNameAt(m_moduleIndex) + " wird gelesen",
                                           platform::BusWorkPress::EndsWaits);
        platform::ScopedWaitFor wait(ModuleNameAt(m_moduleIndex) + " sendet die Kennlinien",
                                     ModuleTimeOutMs(ModuleAt(m_moduleIndex)));
        // Without a connection the headers stay "not read".
        if (bus->ConnectXcpAndMark(m_moduleIndex, 0) != 1)
            return;
        // A connection that took the whole bound (or was given up) is not read on.
        std::vector<uint8_t> block(flowblock::kBlockSize);
        lateConnection = wait.Over();
        read = !lateConnection && flow->ReadCalibrationBlock(block.data()) == 0;
        givenUp = work.GivenUp();
        if (read)
            FlowHeadersFromBlock(block.data(), block.size(), m_headers);
    }
    if (!read) {
        // Shown as a read that broke off, not as empty curves or under their list names.
        for (FlowCharacteristicHeader& h : m_headers)
            h.pointCount = FlowCharacteristicHeader::kReadFailed;
        // One word for the failure (none after "Abbrechen").
        if (!givenUp)
            SayNotRead(m_moduleIndex,
                       lateConnection ? "das Modul hat nicht in seiner Antwortzeit geantwortet." : kTransferFailed);
    }
    ApplySelectedCharacteristic(read);
}

void CSingleSensorModuleDlg::ApplySelectedCharacteristic(bool readSucceeded)
{
    // A failed read knows no full scale: the stored one stays.
    CModule* module = ModuleAt(m_moduleIndex);
    if (!readSucceeded || !module)
        return;
    int k = module->ChannelTable().Channel(0).GetRangeCode();
    if (k >= FlowCharacteristicHeader::kCount)
        k = 0;
    module->ChannelTable().SetCalibrationValue(0, m_headers[static_cast<size_t>(k)].FullScaleFloat());
}

void CSingleSensorModuleDlg::OnAdjust()
{
    StopOnline();
    auto editor = Editors().find(m_subtype);
    if (editor != Editors().end() && editor->second)
        editor->second(m_moduleIndex, this);
    LoadCharacteristics();
    m_grid->LoadFromModule();
    m_grid->UpdateCharacteristicColumn();
    m_grid->Repaint();
    StartOnline();
}

bool CSingleSensorModuleDlg::TransferGrids(bool checkNames)
{
    if (checkNames) {
        if (!m_grid->CheckChannelNames(CFlowRateGrid::kColName) || !m_grid->CheckCellsBeforeApply())
            return false;
        StopOnline();
    } else {
        // Brings range and date in line with the chosen characteristic.
        m_grid->RepaintColumn(CFlowRateGrid::kColCharacteristic);
        m_grid->RepaintColumn(CFlowRateGrid::kColRange);
    }
    return m_grid->TransferToModule(m_grid->GetModuleIndex(), nullptr);
}

void CSingleSensorModuleDlg::OnLiveTick()
{
    m_grid->RepaintColumn(CFlowRateGrid::kColRange);
    m_grid->RepaintColumn(CFlowRateGrid::kColDate);
    CModuleDlg::OnLiveTick();
}
