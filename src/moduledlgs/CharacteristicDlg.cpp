/*
 * Two editors for flow characteristics share one base dialog, which builds the controls, reads and
 * fills the grid and runs the .sav import. The derived dialogs keep five characteristics in memory
 * and move them between that set, the fields and the bus. The flow-rate dialog loads and writes
 * all five in one go, the sensor dialog handles the selected one. Edits in the grid and fields
 * stay on the screen until a write takes them into the set. Bus calls run inside a short scope
 * holding a BusWork, so that its window is gone before a result message appears.
 */
#include "moduledlgs/CharacteristicDlg.h"

#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "bus/CcpModuleJobs.h"
#include "bus/ModuleBus.h"
#include "calibration/FlowCharacteristicIo.h"
#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/Module.h"
#include "model/ModuleAt.h"
#include "model/ModuleName.h"
#include "moduledlgs/ModuleDlg.h"
#include "moduledlgs/SingleSensorModuleDlg.h"
#include "modulegrids/CharacteristicGrid.h"
#include "platform/BusWork.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/PromptHooks.h"
#include "platform/StringTable.h"
#include "platform/qt/QtText.h"
#include "widgets/AppDialogs.h"
#include "widgets/DialogControls.h"
#include <algorithm>

namespace {

// Reading or writing characteristics takes seconds on the bus: as with
// "Einstellungen schreiben", a window says so from before the first exchange
// and the program answers meanwhile.
class BusWork {
public:
    // By default a press on the window's button is ignored. Callers that can cope with a shortened
    // exchange pass EndsWaits.
    BusWork(int moduleIndex, bool write, platform::BusWorkPress press = platform::BusWorkPress::Ignored)
        : m_work(write ? "Kennlinien schreiben" : "Kennlinien lesen",
                 ModuleNameAt(moduleIndex) + (write ? " wird geschrieben" : " wird gelesen"), press)
    {
    }
    // Has to be read while the object still lives, so callers copy it into a local before the
    // scope closes.
    bool GivenUp() const { return m_work.GivenUp(); }

private:
    platform::ScopedBusWork m_work;
};

constexpr uint32_t IDS_NO_CONNECTION = 61244;
// Maximum flow a sensor characteristic gets when it is deleted. It lies above 0, so an import
// right after a delete passes MayAskForSavFile.
constexpr uint16_t kClearedMaximum = 500;

void Message(const std::string& text)
{
    platform::ShowMessage(text, "", platform::MB_OK);
}

QString Number(double value, const char* format)
{
    return QString::fromStdString(platform::FormatC(format, value));
}

std::string Text(const QLineEdit* edit)
{
    return platform::FromQString(edit->text());
}

std::string AskSavFile(QWidget* parent)
{
    const QString path = AppDialogs().GetOpenFileName(parent, QStringLiteral(".sav Daten (*.sav)"));
    return path.isEmpty() ? std::string() : QFile::encodeName(path).toStdString();
}

} // namespace

// ---------------------------------------------------------------- base

void CCharacteristicDlgBase::OnImportSav()
{
    // Asked before the file dialog opens, because a sensor import needs a valid maximum to scale
    // by and the operator should not pick a file in vain.
    if (!MayAskForSavFile())
        return;
    const std::string path = AskSavFile(this);
    if (!path.empty())
        ImportSavInto(path);
}

// Common half of the import: checks the selection, reads the file, and leaves storing and display
// to the derived TakeSavFile. False means that a message has been shown.
bool CCharacteristicDlgBase::ImportSavInto(const std::string& path)
{
    const int k = Selected();
    if (k < 0) {
        Message("Bitte Kennlinie wählen"_cp);
        return false;
    }
    SavFile file;
    std::string error;
    // A file that cannot be read is not offered to TakeSavFile; either step leaves its reason in
    // the same error text.
    if (!ReadSavFile(path, file, error) || !TakeSavFile(k, file, error)) {
        platform::ShowMessage(error, platform::LoadStringResource(61377), platform::MB_OK | platform::MB_ICONERROR);
        return false;
    }
    return true;
}

// Lays out what both dialogs have in common, in dialog units that DluRect converts. Grid, button
// actions (apart from OK) and data come from the derived constructors.
CCharacteristicDlgBase::CCharacteristicDlgBase(QWidget* parent) : QDialog(parent)
{
    // The template's placeholder caption told the user nothing.
    setWindowTitle(QStringLiteral("Kennlinien"));
    resize(DluRect(0, 0, 410, 291).size());
    new QLabel(QStringLiteral("Kennlinie"), this);
    // The label just created is the newest child, hence the last one in the list.
    findChildren<QLabel*>().back()->setGeometry(DluRect(7, 9, 40, 10));
    m_combo = NewControl<QComboBox>(this, IDC_CHAR_SELECT);
    // The operator can type into the box as well as pick, which is why Selected reads the text and
    // not the index.
    m_combo->setEditable(true);
    for (int k = 1; k <= 5; ++k)
        m_combo->addItem(QString::number(k));
    m_combo->setGeometry(DluRect(50, 7, 40, 14));

    NewControl<QGroupBox>(this, 0, QStringLiteral("Daten"))->setGeometry(DluRect(7, 26, 140, 98));
    const struct {
        int id;
        const char* label;
        int maxLength;
    } fields[] = {{IDC_CHAR_SERIAL, "Turbine S/N", 0},
                  {IDC_CHAR_VISCOSITY, "Viskosität"_cp, 0},
                  {IDC_CHAR_INFO, "Zusatzinfo", 8},
                  {IDC_CHAR_DATE, "Kalibrierdatum", 8}};
    // Four rows at 40, 60, 80 and 100; the last edit ends at 113, inside the group box that ends
    // at 124. A fifth row would run out of it.
    int y = 40;
    for (const auto& f : fields) {
        auto* label = new QLabel(platform::ToQString(f.label), this);
        label->setGeometry(DluRect(14, y + 2, 55, 10));
        auto* edit = NewControl<QLineEdit>(this, f.id);
        edit->setGeometry(DluRect(72, y, 68, 13));
        // A length of 0 in the table means that no limit is set here.
        if (f.maxLength)
            edit->setMaxLength(f.maxLength);
        y += 20;
    }
    // Display only: the number comes from the module or a .sav file, and neither dialog reads this
    // field back when it stores.
    Edit(IDC_CHAR_SERIAL)->setEnabled(false);

    NewControl<QGroupBox>(this, 0, QStringLiteral("Import"))->setGeometry(DluRect(7, 130, 140, 58));
    WithId(new QLabel(QStringLiteral("Max."), this), 1403)->setGeometry(DluRect(14, 146, 25, 10));
    auto* maximum = NewControl<QLineEdit>(this, IDC_CHAR_MAXIMUM);
    maximum->setGeometry(DluRect(42, 144, 60, 13));
    maximum->setMaxLength(15);
    WithId(new QLabel(QStringLiteral("l/min"), this), IDC_CHAR_UNIT)->setGeometry(DluRect(106, 146, 30, 10));
    NewButton(this, IDC_CHAR_IMPORT, "*.SAV importieren")->setGeometry(DluRect(14, 164, 126, 15));

    NewButton(this, IDC_CHAR_DELETE, "Löschen"_cp)->setGeometry(DluRect(7, 198, 66, 15));
    NewButton(this, IDC_CHAR_WRITE, "Schreiben")->setGeometry(DluRect(81, 198, 66, 15));
    NewButton(this, IDC_CHAR_READ, "Lesen")->setGeometry(DluRect(7, 218, 66, 15));
    auto* ok = NewButton(this, kIdOk, "OK");
    ok->setGeometry(DluRect(81, 268, 66, 15));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // Placeholder whose id CreateGrid uses to attach the grid.
    NewControl<QGroupBox>(this, IDC_CHAR_GRID, QString())->setGeometry(DluRect(155, 7, 248, 277));
}

CCharacteristicDlgBase::~CCharacteristicDlgBase() = default;

// Turns the text of the box into a set index: "3" gives 2, while "6", "abc" and an empty text give
// -1. Callers have to handle -1 before they index the set.
int CCharacteristicDlgBase::Selected() const
{
    bool ok = false;
    const int k = m_combo->currentText().trimmed().toInt(&ok);
    return ok && k >= 1 && k <= 5 ? k - 1 : -1;
}

// Each derived constructor calls this before anything touches the grid, since m_grid is used
// without a null check. The flow-rate dialog passes mode 2, the sensor dialog mode 1.
void CCharacteristicDlgBase::CreateGrid(int mode)
{
    m_grid = new CCharacteristicGrid(mode);
    m_grid->AttachToDialogItem(this, IDC_CHAR_GRID);
}

// Controls are found by their id written as the object name. An id that belongs to no line edit
// gives null, and callers use the result unchecked.
QLineEdit* CCharacteristicDlgBase::Edit(int id) const
{
    return findChild<QLineEdit*>(QString::number(id));
}

void CCharacteristicDlgBase::EmptyGrid()
{
    m_grid->SetRowCount(0);
}

// The cell texts are what Rows reads back for a write, so the formats set the precision that
// survives: a flow of 12.34567 becomes "12.3457" and a frequency of 50.26 becomes "50.3".
void CCharacteristicDlgBase::AddRow(double flow, double frequency)
{
    const int32_t row = m_grid->GetRowCount();
    m_grid->SetRowCount(row + 1, 0);
    m_grid->SetCellText(CCharacteristicGrid::kColFlow, row, Number(flow, "%g"));
    m_grid->SetCellText(CCharacteristicGrid::kColFrequency, row, Number(frequency, "%.1f"));
}

// Parses the grid in its current row order, so callers that need the points sorted by flow sort
// the grid first. A row counts only if both trimmed cells are complete numbers; a half-filled or
// blank row is left out, and the result can be shorter than the grid.
std::vector<std::pair<double, double>> CCharacteristicDlgBase::Rows() const
{
    std::vector<std::pair<double, double>> rows;
    for (int32_t r = 0; r < m_grid->GetRowCount(); ++r) {
        QString flow, frequency;
        m_grid->GetCellText(CCharacteristicGrid::kColFlow, r, &flow);
        m_grid->GetCellText(CCharacteristicGrid::kColFrequency, r, &frequency);
        double f = 0.0, h = 0.0;
        if (platform::ParseDoubleStrict(platform::FromQString(flow.trimmed()), f) &&
            platform::ParseDoubleStrict(platform::FromQString(frequency.trimmed()), h))
            rows.emplace_back(f, h);
    }
    return rows;
}

void CCharacteristicDlgBase::Renumber()
{
    m_grid->Renumber();
    m_grid->update();
}

// ---------------------------------------------------------------- flow-rate module

CCharacteristicDlg::CCharacteristicDlg(int moduleIndex, QWidget* parent)
    : CCharacteristicDlgBase(parent), m_moduleIndex(moduleIndex)
{
    platform::WaitCursor wait;
    CCcpModuleJobs::ReloadTimeOut("100");
    CreateGrid(2);
    // The maximum is plain text in this dialog and is stored as typed, without the fixed unit
    // beside it.
    findChild<QLabel*>(QString::number(IDC_CHAR_UNIT))->hide();
    connect(findChild<QPushButton*>(QString::number(IDC_CHAR_READ)), &QPushButton::clicked, this, [this] { OnRead(); });
    connect(findChild<QPushButton*>(QString::number(IDC_CHAR_WRITE)), &QPushButton::clicked, this,
            [this] { OnWrite(); });
    connect(findChild<QPushButton*>(QString::number(IDC_CHAR_DELETE)), &QPushButton::clicked, this,
            [this] { OnDelete(); });
    connect(findChild<QPushButton*>(QString::number(IDC_CHAR_IMPORT)), &QPushButton::clicked, this,
            [this] { OnImportSav(); });
    connect(m_combo, &QComboBox::activated, this, [this] { OnCharacteristicSelected(); });
    {
        // One upload of the block brings all five characteristics.
        const BusWork work(m_moduleIndex, false);
        ReadFlowCharacteristics(m_moduleIndex, m_set);
    }
    // Setting the index from code does not raise activated, so the first characteristic has to be
    // shown explicitly.
    m_combo->setCurrentIndex(0);
    ShowCharacteristic();
}

CCharacteristicDlg::~CCharacteristicDlg() = default;

void CCharacteristicDlg::OnRead()
{
    platform::WaitCursor wait;
    int result = 0;
    {
        // The inner scope closes the wait window before the message below can open.
        const BusWork work(m_moduleIndex, false);
        result = ReadFlowCharacteristics(m_moduleIndex, m_set);
    }
    if (result != 1)
        Message(platform::FormatC("Die Kennlinien k\xF6nnen nicht aus dem Modul gelesen werden (Fehler %d).", result));
}

// Fills fields and grid from the set. A characteristic without points, or no valid selection,
// leaves the screen as it is, so a caller that changes the selection clears it first.
void CCharacteristicDlg::ShowCharacteristic()
{
    const int k = Selected();
    if (k >= 0 && !m_set[static_cast<size_t>(k)].points.empty()) {
        const FlowCharacteristic& c = m_set[static_cast<size_t>(k)];
        Edit(IDC_CHAR_DATE)->setText(platform::ToQString(c.calibrationDate));
        Edit(IDC_CHAR_INFO)->setText(platform::ToQString(c.info));
        Edit(IDC_CHAR_MAXIMUM)->setText(platform::ToQString(c.maximum));
        Edit(IDC_CHAR_SERIAL)->setText(platform::ToQString(c.serialNumber));
        Edit(IDC_CHAR_VISCOSITY)->setText(Number(c.viscosity, "%f"));
        EmptyGrid();
        // Frequencies are stored in tenths: a stored 1234 is shown as 123.4.
        for (const FlowCurvePoint& p : c.points)
            AddRow(p.flow, p.frequency * 0.1);
        Renumber();
    }
    update();
}

void CCharacteristicDlg::OnCharacteristicSelected()
{
    // Cleared first because ShowCharacteristic does not touch the screen for an empty
    // characteristic, and the previous one would seem to belong to the new number. Edits that no
    // write has taken into the set are dropped here.
    EmptyGrid();
    for (int id : {IDC_CHAR_SERIAL, IDC_CHAR_DATE, IDC_CHAR_INFO, IDC_CHAR_MAXIMUM, IDC_CHAR_VISCOSITY})
        Edit(id)->clear();
    ShowCharacteristic();
}

// Empties the selected characteristic on the screen and in the set. The module keeps its own until
// the next write.
void CCharacteristicDlg::OnDelete()
{
    const int k = Selected();
    if (k < 0) {
        Message("Bitte Kennlinie wählen"_cp);
        return;
    }
    EmptyGrid();
    for (int id : {IDC_CHAR_SERIAL, IDC_CHAR_DATE, IDC_CHAR_INFO, IDC_CHAR_MAXIMUM, IDC_CHAR_VISCOSITY})
        Edit(id)->clear();
    FlowCharacteristic& c = m_set[static_cast<size_t>(k)];
    c = FlowCharacteristic{};
    m_grid->update();
}

// Converts the file straight into the set, using the maximum field as input, and then shows the
// result. Unlike the sensor import, the points are in the set at once and survive a change of
// selection.
bool CCharacteristicDlg::TakeSavFile(int k, const SavFile& file, std::string& error)
{
    FlowCharacteristic& c = m_set[static_cast<size_t>(k)];
    if (!SavToFlowCharacteristic(file, Text(Edit(IDC_CHAR_MAXIMUM)), c, error))
        return false;
    Edit(IDC_CHAR_SERIAL)->setText(platform::ToQString(c.serialNumber));
    Edit(IDC_CHAR_VISCOSITY)->setText(Number(c.viscosity, "%f"));
    Edit(IDC_CHAR_DATE)->setText(platform::ToQString(c.calibrationDate));
    EmptyGrid();
    for (const FlowCurvePoint& p : c.points)
        AddRow(p.flow, p.frequency * 0.1);
    // Sorts the grid alone; the points in the set take this order when OnWrite rebuilds them from
    // the rows.
    m_grid->SortByColumn(CCharacteristicGrid::kColFlow, 0);
    Renumber();
    return true;
}

// Takes the screen over into the selected characteristic; the other four keep what was read,
// imported or deleted. The serial number is left alone because its field cannot be edited.
void CCharacteristicDlg::StoreGridToRecord()
{
    const int k = Selected();
    if (k < 0)
        return;
    FlowCharacteristic& c = m_set[static_cast<size_t>(k)];
    // Reads the number at the start of the text, unlike the grid cells, which must be numbers as a
    // whole.
    c.viscosity = static_cast<float>(platform::ParseLeadingDouble(Text(Edit(IDC_CHAR_VISCOSITY))));
    c.calibrationDate = Text(Edit(IDC_CHAR_DATE));
    c.info = Text(Edit(IDC_CHAR_INFO));
    c.maximum = Text(Edit(IDC_CHAR_MAXIMUM));
    c.points.clear();
    for (const auto& [flow, frequency] : Rows()) {
        FlowCurvePoint p;
        p.flow = static_cast<float>(flow);
        p.frequency = FrequencyCode(frequency);
        c.points.push_back(p);
    }
    // The count has to follow the list, since rows that are not numeric were left out on the way.
    c.pointCount = static_cast<uint16_t>(c.points.size());
}

void CCharacteristicDlg::OnWrite()
{
    platform::WaitCursor wait;
    // Sorting has to come before the take-over, because the points are stored in grid order.
    m_grid->SortByColumn(CCharacteristicGrid::kColFlow, 0);
    m_grid->update();
    StoreGridToRecord();
    int result = 0;
    {
        // The take-over flag is raised only after a whole download: a wait
        // ended by "Abbrechen" leaves the module on its old curves.
        const BusWork work(m_moduleIndex, true, platform::BusWorkPress::EndsWaits);
        // The whole set goes out, so changes made to other characteristics since the last write go
        // with it.
        result = WriteFlowCharacteristics(m_moduleIndex, m_set);
    }
    // A failed write or take-over leaves the module on its old curves: a warning, not a plain note.
    if (result != 1)
        platform::ShowMessage(FlowCharacteristicsWriteFailureText(result), platform::LoadStringResource(61377),
                              platform::MB_OK | platform::MB_ICONWARNING);
}

// ---------------------------------------------------------------- flow sensor

CSensorCharacteristicDlg::CSensorCharacteristicDlg(int moduleIndex, QWidget* parent)
    : CCharacteristicDlgBase(parent), m_moduleIndex(moduleIndex)
{
    platform::WaitCursor wait;
    CreateGrid(1);
    // A preset above 0, so the import check can pass before a characteristic has supplied its own
    // maximum.
    Edit(IDC_CHAR_MAXIMUM)->setText(QStringLiteral("2"));
    connect(findChild<QPushButton*>(QString::number(IDC_CHAR_READ)), &QPushButton::clicked, this,
            [this] { ReadCharacteristic(Selected()); });
    connect(findChild<QPushButton*>(QString::number(IDC_CHAR_WRITE)), &QPushButton::clicked, this,
            [this] { OnWrite(); });
    connect(findChild<QPushButton*>(QString::number(IDC_CHAR_DELETE)), &QPushButton::clicked, this,
            [this] { OnDelete(); });
    connect(findChild<QPushButton*>(QString::number(IDC_CHAR_IMPORT)), &QPushButton::clicked, this,
            [this] { OnImportSav(); });
    connect(m_combo, &QComboBox::activated, this, [this] {
        // The maximum field is left out of the clearing: it keeps a value to scale an import with
        // when the newly selected characteristic turns out to be empty.
        EmptyGrid();
        for (int id : {IDC_CHAR_SERIAL, IDC_CHAR_DATE, IDC_CHAR_INFO, IDC_CHAR_VISCOSITY})
            Edit(id)->clear();
        ReadCharacteristic(Selected());
    });
    uint16_t station = 0;
    CModuleBus* bus = ModuleBusOf(g_pConfiguration);
    CCcpModuleJobs::ReloadTimeOut("100");
    {
        const BusWork work(m_moduleIndex, false);
        // The order of the conditions matters: Station fills the station number that Connect then
        // uses, and neither runs without a bus.
        m_connected = bus && Station(station) && bus->Ccp().Connect(station, g_GlobalSettings.timeOut) == 1;
    }
    // Returning here leaves the dialog built but without data; RunSensorCharacteristicEditor asks
    // Connected and does not open it.
    if (!m_connected) {
        const CModule* module = ModuleAt(m_moduleIndex);
        Message(platform::LoadStringResource(IDS_NO_CONNECTION) + (module ? module->GetSerialNumberText() : ""));
        return;
    }
    m_combo->setCurrentIndex(0);
    ReadCharacteristic(0);
}

CSensorCharacteristicDlg::~CSensorCharacteristicDlg() = default;

// The module's serial number text doubles as its station on the bus. False when there is no module
// or the text does not parse, and the station must not be used then.
bool CSensorCharacteristicDlg::Station(uint16_t& station) const
{
    const CModule* module = ModuleAt(m_moduleIndex);
    return module && ParseStationText(module->GetSerialNumberText(), station);
}

// Fetches one characteristic into its place in the set and shows it. An invalid k, a missing bus
// or an unusable station skips the exchange, and the display step still runs.
void CSensorCharacteristicDlg::ReadCharacteristic(int k)
{
    platform::WaitCursor wait;
    uint16_t station = 0;
    CModuleBus* bus = ModuleBusOf(g_pConfiguration);
    if (k >= 0 && k < 5 && bus && Station(station)) {
        int result = 0;
        bool givenUp = false;
        {
            // A sensor that keeps a command's flag set holds each command for
            // its time-out: "Abbrechen" ends the wait, the characteristic
            // shown stays as it was.
            const BusWork work(m_moduleIndex, false, platform::BusWorkPress::EndsWaits);
            result = ReadSensorCharacteristic(bus->Ccp(), station, k, m_set[static_cast<size_t>(k)]);
            // Copied inside the scope, because work is gone when the messages are chosen. After a
            // cancel by the operator neither message appears.
            givenUp = work.GivenUp();
        }
        if (!givenUp && result == -1)
            Message("No comnnection");
        else if (!givenUp && result != 1)
            Message("Die Kennlinie kann nicht aus dem Modul gelesen werden.");
    }
    ShowCharacteristic();
}

void CSensorCharacteristicDlg::ShowCharacteristic()
{
    const int k = Selected();
    // The decision rests on pointCount, not on the list: an import sets the count to 0, so a
    // characteristic whose points still wait in the grid is not drawn from the set.
    if (k >= 0 && m_set[static_cast<size_t>(k)].pointCount != 0) {
        const FlowSensorCharacteristic& c = m_set[static_cast<size_t>(k)];
        Edit(IDC_CHAR_DATE)->setText(platform::ToQString(c.calibrationDate));
        Edit(IDC_CHAR_INFO)->setText(platform::ToQString(c.info));
        Edit(IDC_CHAR_MAXIMUM)->setText(QString::number(c.maximumFlow));
        Edit(IDC_CHAR_SERIAL)->setText(QString::number(c.serialNumber));
        Edit(IDC_CHAR_VISCOSITY)->setText(Number(c.viscosity, "%f"));
        EmptyGrid();
        // One 32-bit word holds a point, flow code in the low half and frequency code in the high
        // half: 0x00640032 splits into flow code 50 and frequency code 100. The flow code means
        // something only together with the maximum flow.
        for (uint32_t p : c.points)
            AddRow(FlowFromCode(static_cast<uint16_t>(p & 0xFFFF), c.maximumFlow),
                   FrequencyFromCode(static_cast<uint16_t>(p >> 16)));
    }
    Renumber();
}

// Reverse of ShowCharacteristic for the selected characteristic, with the same maximum used to
// code each flow.
void CSensorCharacteristicDlg::TakeGridIntoCharacteristic()
{
    const int k = Selected();
    if (k < 0)
        return;
    FlowSensorCharacteristic& c = m_set[static_cast<size_t>(k)];
    c.calibrationDate = Text(Edit(IDC_CHAR_DATE));
    c.info = Text(Edit(IDC_CHAR_INFO));
    int32_t maximum = 0;
    // Must precede the points, as their flow codes are scaled by it. A text such as "70000" or
    // "abc" is passed over, and the previous maximum stays in force for the coding.
    if (platform::ParseInt32Strict(Text(Edit(IDC_CHAR_MAXIMUM)), maximum) && maximum >= 0 && maximum <= 65535)
        c.maximumFlow = static_cast<uint16_t>(maximum);
    c.points.clear();
    for (const auto& [flow, frequency] : Rows())
        c.points.push_back(PackSensorPoint(FlowCode(flow, c.maximumFlow), FrequencyCode(frequency)));
    c.pointCount = static_cast<uint16_t>(c.points.size());
}

void CSensorCharacteristicDlg::OnWrite()
{
    platform::WaitCursor wait;
    m_grid->SortByColumn(CCharacteristicGrid::kColFlow, 0);
    m_grid->update();
    // Done before the bus is checked, so the edits are in the set even when nothing can be sent.
    TakeGridIntoCharacteristic();
    const int k = Selected();
    uint16_t station = 0;
    CModuleBus* bus = ModuleBusOf(g_pConfiguration);
    if (k < 0 || !bus || !Station(station))
        return;
    // Just the selected characteristic is sent here, in contrast to the flow-rate dialog.
    int result = 0;
    bool givenUp = false;
    {
        const BusWork work(m_moduleIndex, true, platform::BusWorkPress::EndsWaits);
        result = WriteSensorCharacteristic(bus->Ccp(), station, k, m_set[static_cast<size_t>(k)]);
        givenUp = work.GivenUp();
    }
    // The sensor keeps each item as it comes: a write ended early leaves the
    // items before the cancel in it.
    if (result == -2)
        platform::ShowMessage(givenUp ? "Das Schreiben wurde abgebrochen: die Kennlinie im Modul ist unvollst\xE4ndig."
                                      : "Die Kennlinie kann nicht in das Modul geschrieben werden.",
                              platform::LoadStringResource(61377), platform::MB_OK | platform::MB_ICONWARNING);
}

// Resets the selected characteristic on the screen and in the set without any bus traffic. The
// fields show the values of the emptied record, so a take-over straight afterwards stores the same
// again.
void CSensorCharacteristicDlg::OnDelete()
{
    const int k = Selected();
    if (k < 0) {
        Message("Bitte Kennlinie wählen"_cp);
        return;
    }
    EmptyGrid();
    Edit(IDC_CHAR_VISCOSITY)->setText(Number(0.0, "%f"));
    Edit(IDC_CHAR_SERIAL)->setText(QStringLiteral("0"));
    Edit(IDC_CHAR_DATE)->clear();
    Edit(IDC_CHAR_INFO)->clear();
    Edit(IDC_CHAR_MAXIMUM)->setText(QString::number(kClearedMaximum));
    // The fresh record is assigned first and its maximum set afterwards; the other way round the
    // assignment would overwrite it.
    m_set[static_cast<size_t>(k)] = FlowSensorCharacteristic{};
    m_set[static_cast<size_t>(k)].maximumFlow = kClearedMaximum;
}

// Guards the import with the range that fits the 16-bit maximum: 1 and 65535 pass, while 0, 65536
// and "abc" are refused with a message.
bool CSensorCharacteristicDlg::MayAskForSavFile()
{
    int32_t maximum = 0;
    if (!platform::ParseInt32Strict(Text(Edit(IDC_CHAR_MAXIMUM)), maximum) || maximum <= 0 || maximum > 65535) {
        Message("FlowMax must be >0");
        return false;
    }
    return true;
}

bool CSensorCharacteristicDlg::TakeSavFile(int k, const SavFile& file, std::string& error)
{
    int32_t maximum = 0;
    // The result is not tested here, since OnImportSav has already had the same text checked by
    // MayAskForSavFile.
    platform::ParseInt32Strict(Text(Edit(IDC_CHAR_MAXIMUM)), maximum);
    std::vector<std::pair<double, double>> rows;
    std::string note;
    // Rows are built in a local list first, so a file that is refused leaves the set, the fields
    // and the grid untouched.
    if (!SavToSensorRows(file, static_cast<uint16_t>(std::clamp(maximum, 0, 65535)), rows, error, note))
        return false;
    FlowSensorCharacteristic& c = m_set[static_cast<size_t>(k)];
    c.maximumFlow = static_cast<uint16_t>(maximum);
    c.points.clear();
    c.pointCount = 0; // the points follow with the next take-over of the grid
    // Serial number, viscosity and date are optional in the file; an item that is missing leaves
    // both the stored value and its field as they were.
    if (file.serialNumber) {
        c.serialNumber = static_cast<uint32_t>(platform::ParseLeadingInt64(*file.serialNumber));
        Edit(IDC_CHAR_SERIAL)->setText(QString::number(c.serialNumber));
    }
    if (file.viscosity) {
        c.viscosity = static_cast<float>(platform::ParseLeadingDouble(*file.viscosity));
        Edit(IDC_CHAR_VISCOSITY)->setText(Number(c.viscosity, "%f"));
    }
    if (file.date) {
        c.calibrationDate = *file.date;
        Edit(IDC_CHAR_DATE)->setText(platform::ToQString(c.calibrationDate));
    }
    EmptyGrid();
    for (const auto& [flow, frequency] : rows)
        AddRow(flow, frequency);
    Renumber();
    // Shown last, when the imported rows are already in the grid behind the message.
    if (!note.empty())
        Message(note);
    return true;
}

// ---------------------------------------------------------------- entry points

int RunFlowCharacteristicEditor(int moduleIndex, QWidget* parent)
{
    CCharacteristicDlg dialog(moduleIndex, parent);
    return AppDialogs().Exec(dialog);
}

// The constructor does the connecting and the first read, so the outcome is known before the
// dialog is run. A failed connection has shown its message there and counts as a cancelled dialog.
int RunSensorCharacteristicEditor(int moduleIndex, QWidget* parent)
{
    CSensorCharacteristicDlg dialog(moduleIndex, parent);
    if (!dialog.Connected())
        return QDialog::Rejected;
    return AppDialogs().Exec(dialog);
}

// Links the single-sensor module dialog to the two editors: 1 is the sensor editor, 2 the
// flow-rate editor, the same numbers they pass to CreateGrid. The lambdas drop the dialog result.
void RegisterCharacteristicEditors()
{
    CSingleSensorModuleDlg::SetCharacteristicEditor(
        1, [](int moduleIndex, QWidget* parent) { RunSensorCharacteristicEditor(moduleIndex, parent); });
    CSingleSensorModuleDlg::SetCharacteristicEditor(
        2, [](int moduleIndex, QWidget* parent) { RunFlowCharacteristicEditor(moduleIndex, parent); });
}
