/*
 * Turns two pairs of an electrical and a physical value into the scale factor and offset of one
 * channel, the line through both points. PresetFromChannel fills the members from the record,
 * ValuesToControls shows them, ControlsToValues reads the typed text back, and ComputeScaling
 * writes the result into the channel. The wrapping arrows choose the channel, and a timer that
 * runs only while the dialog is visible brings the live readings that TakeLive copies into a
 * point. ValuesToControls overwrites whatever is typed, so code that wants to keep the entries has
 * to call ControlsToValues first.
 */
#include "modulegrids/TwoPointScaleDlg.h"

#include <QDoubleValidator>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimerEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "bus/LiveValues.h"
#include "model/ChannelOffer.h"
#include "model/GlobalSettings.h"
#include "model/Module.h"
#include "model/TextFields.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/PromptHooks.h"
#include "platform/StringTable.h"
#include "platform/qt/QtText.h"

namespace {

enum : uint32_t { IDS_CHANNEL_CAPTION = 32809, IDS_SCALE_APP_TITLE = 57344, IDS_ENTER_NUMBER = 61713 };

// Equal electrical points give no line through the two points.
constexpr const char* kEqualPoints =
    "Die beiden elektrischen Punkte sind gleich: daraus lässt sich keine Skalierung berechnen."_cp;

// Half-range of an analog channel by its range code, and its unit.
void AnalogHalfRange(uint8_t code, double& value, QString& unit)
{
    struct Range {
        uint8_t code;
        double value;
        const char* unit;
    };
    static constexpr Range kRanges[] = {{13, 25, "mV"}, {14, 100, "mV"}, {15, 500, "mV"}, {16, 1000, "mV"},
                                        {17, 5, "V"},   {18, 10, "V"},   {19, 20, "V"},   {20, 60, "V"}};
    // Cleared first, so a code missing from the table yields 0 and no unit. Code 14 yields 100 and
    // "mV", a range from -100 to 100 mV.
    value = 0.0;
    unit.clear();
    for (const Range& r : kRanges) {
        if (r.code == code) {
            value = r.value;
            unit = QString::fromLatin1(r.unit);
        }
    }
}

QString ScaleNumber(double v)
{
    return platform::ToQString(platform::FormatDouble15(v));
}

// The id is stored twice, as a property and as the object name, so a control can be looked up by
// either.
QLineEdit* MakeEdit(QWidget* parent, int id)
{
    auto* edit = new QLineEdit(parent);
    edit->setProperty("controlId", id);
    edit->setObjectName(QString::number(id));
    return edit;
}

QLabel* MakeLabel(const QString& text, QWidget* parent, int id = -1)
{
    auto* label = new QLabel(text, parent);
    if (id >= 0)
        label->setProperty("controlId", id);
    return label;
}

QPushButton* MakeButton(const QString& text, QWidget* parent, int id)
{
    auto* button = new QPushButton(text, parent);
    button->setProperty("controlId", id);
    // Push buttons inside a QDialog are auto-default unless told otherwise; the focused one would
    // then take the Enter key away from OK.
    button->setAutoDefault(false);
    return button;
}

} // namespace

// ---- spin arrows ------------------------------------------------------------------

CSpinArrows::CSpinArrows(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* up = new QToolButton(this);
    up->setArrowType(Qt::UpArrow);
    auto* down = new QToolButton(this);
    down->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {up, down}) {
        b->setFixedSize(20, 12);
        // Holding an arrow repeats clicked, so each repeat is a full Step with its own moved
        // signal.
        b->setAutoRepeat(true);
        layout->addWidget(b);
    }
    connect(up, &QToolButton::clicked, this, [this] { Step(1); });
    connect(down, &QToolButton::clicked, this, [this] { Step(-1); });
}

// A negative maximum becomes 0, and a position beyond the new end is pulled back to it. No signal
// is sent.
void CSpinArrows::SetRange(int max)
{
    m_max = max < 0 ? 0 : max;
    if (m_pos > m_max)
        m_pos = m_max;
}

// Wraps at both ends: with a maximum of 7, up from 7 gives 0 and down from 0 gives 7. With a
// maximum of 0 the position stays 0, yet moved is still sent. The signal carries the direction
// because the position alone does not tell it after a wrap.
void CSpinArrows::Step(int direction)
{
    m_pos += direction > 0 ? 1 : -1;
    if (m_pos > m_max)
        m_pos = 0;
    if (m_pos < 0)
        m_pos = m_max;
    emit moved(m_pos, direction);
}

// ---- dialog ---------------------------------------------------------------------------

CTwoPointScaleDlg::CTwoPointScaleDlg(CModule* module, int channel, int mode, QWidget* parent)
    : QDialog(parent), m_module(module), m_mode(mode), m_channel(channel)
{
    setWindowTitle(QStringLiteral("Zweipunktskalierung"));
    setProperty("controlId", IDD_TWO_POINT_SCALE);
    // The count is held between 1 and the size of the channel table, so the modulo in OnSpin
    // cannot divide by zero even for a module that reports no channels.
    m_count = module != nullptr ? module->GetChannelCount() : 0;
    if (m_count > CModuleChannelTable::kChannels)
        m_count = CModuleChannelTable::kChannels;
    if (m_count < 1)
        m_count = 1;
    if (m_channel < 0 || m_channel >= m_count)
        m_channel = 0;
    // The arrows count against the channel number, so that up leads to lower channels. With 8
    // channels, channel 0 sits at position 7 and channel 7 at position 0.
    m_spinPos = m_count - m_channel - 1;

    // Numbers are typed with the decimal point, whatever the user's locale.
    auto* validator = new QDoubleValidator(this);
    validator->setLocale(QLocale::c());
    // The validator only filters keys: unfinished text such as an empty field or a lone minus sign
    // can still stand in an edit, so ControlsToValues parses again.
    validator->setNotation(QDoubleValidator::StandardNotation);

    m_editCaption = MakeEdit(this, IDC_CAPTION);
    m_editCaption->setEnabled(false);
    m_spin = new CSpinArrows(this);
    m_spin->setProperty("controlId", IDC_SPIN);
    m_spin->SetRange(m_count - 1);
    // SetPos does not clamp; the value fits because m_spinPos lies in 0..m_count - 1.
    m_spin->SetPos(m_spinPos);
    connect(m_spin, &CSpinArrows::moved, this, &CTwoPointScaleDlg::OnSpin);

    const QString takeLive = QStringLiteral("<--aktueller\nMesswert");
    auto* elecGroup = new QGroupBox(QStringLiteral("Elektrischer Meßbereich"), this);
    elecGroup->setProperty("controlId", IDC_ELEC_GROUP);
    auto* elec = new QGridLayout(elecGroup);
    m_editElec1 = MakeEdit(elecGroup, IDC_ELEC_1);
    m_editElec2 = MakeEdit(elecGroup, IDC_ELEC_2);
    m_editLiveElec = MakeEdit(elecGroup, IDC_LIVE_ELEC);
    m_editLiveElec->setReadOnly(true);
    m_labelElecUnit = MakeLabel(QStringLiteral("Einheit"), elecGroup, IDC_ELEC_UNIT);
    auto* take1 = MakeButton(takeLive, elecGroup, IDC_TAKE_LIVE_1);
    auto* take2 = MakeButton(takeLive, elecGroup, IDC_TAKE_LIVE_2);
    elec->addWidget(MakeLabel(QStringLiteral("1. Punkt"), elecGroup), 0, 0);
    elec->addWidget(m_editElec1, 0, 1);
    elec->addWidget(take1, 0, 2);
    elec->addWidget(MakeLabel(QStringLiteral("2. Punkt"), elecGroup), 1, 0);
    elec->addWidget(m_editElec2, 1, 1);
    elec->addWidget(take2, 1, 2);
    elec->addWidget(MakeLabel(QStringLiteral("Aktueller Messwert"), elecGroup, IDC_LIVE_ELEC_LABEL), 2, 0);
    elec->addWidget(m_editLiveElec, 2, 1);
    elec->addWidget(m_labelElecUnit, 2, 2);

    auto* physGroup = new QGroupBox(QStringLiteral("Physikalischer Meßbereich"), this);
    physGroup->setProperty("controlId", IDC_PHYS_GROUP);
    auto* phys = new QGridLayout(physGroup);
    m_editPhys1 = MakeEdit(physGroup, IDC_PHYS_1);
    m_editPhys2 = MakeEdit(physGroup, IDC_PHYS_2);
    m_editLivePhys = MakeEdit(physGroup, IDC_LIVE_PHYS);
    m_editLivePhys->setReadOnly(true);
    m_editPhysUnit = MakeEdit(physGroup, IDC_PHYS_UNIT);
    m_editPhysUnit->setMaxLength(15);
    phys->addWidget(MakeLabel(QStringLiteral("1. Punkt"), physGroup), 0, 0);
    phys->addWidget(m_editPhys1, 0, 1);
    phys->addWidget(MakeLabel(QStringLiteral("2. Punkt"), physGroup), 1, 0);
    phys->addWidget(m_editPhys2, 1, 1);
    phys->addWidget(MakeLabel(QStringLiteral("Aktueller Messswert"), physGroup, IDC_LIVE_PHYS_LABEL), 2, 0);
    phys->addWidget(m_editLivePhys, 2, 1);
    phys->addWidget(MakeLabel(QStringLiteral("Einheit"), physGroup, IDC_PHYS_UNIT_LABEL), 3, 0);
    phys->addWidget(m_editPhysUnit, 3, 1);

    for (QLineEdit* e : {m_editElec1, m_editElec2, m_editPhys1, m_editPhys2})
        e->setValidator(validator);
    // Wide enough for a signed number with decimals.
    for (QLineEdit* e :
         {m_editElec1, m_editElec2, m_editPhys1, m_editPhys2, m_editLiveElec, m_editLivePhys, m_editPhysUnit})
        e->setMinimumWidth(110);

    auto* apply = MakeButton(QStringLiteral("Übernehmen"), this, IDC_APPLY);
    auto* ok = MakeButton(QStringLiteral("OK"), this, 1);
    ok->setDefault(true);
    auto* cancel = MakeButton(QStringLiteral("Abbrechen"), this, 2);

    auto* top = new QHBoxLayout;
    top->addWidget(m_editCaption, 1);
    top->addWidget(m_spin);
    auto* groups = new QHBoxLayout;
    groups->addWidget(elecGroup, 1);
    groups->addWidget(physGroup, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(apply);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addLayout(groups);
    main->addLayout(buttons);

    connect(take1, &QPushButton::clicked, this, [this] { TakeLive(true); });
    connect(take2, &QPushButton::clicked, this, [this] { TakeLive(false); });
    connect(apply, &QPushButton::clicked, this, [this] { Apply(); });
    connect(ok, &QPushButton::clicked, this, &CTwoPointScaleDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CTwoPointScaleDlg::reject);

    if (m_module != nullptr) {
        // The live electrical value is what a point is taken from: its text
        // must come with every decoded frame of this record while the dialog is open.
        m_electricalWatch = std::make_unique<LiveElectricalTextWatch>(&m_module->ChannelTable());
        // Fills the members only; ValuesToControls below brings them into the edits. Without a
        // module the defaults are shown, all points 0.
        PresetFromChannel(m_module->ChannelTable().Channel(m_channel), m_mode);
    }
    ValuesToControls();
}

CTwoPointScaleDlg::~CTwoPointScaleDlg() = default;

// Rebuilds two points, the ends of the channel's range, from the stored scale and offset, so that
// an untouched dialog computes the same scaling again apart from rounding. With a half-range of
// 100, scale 2 and offset 5 the points are -100 / -195 and 100 / 205; ComputeScaling gets (205 +
// 195) / 200 = 2 and -195 + 2 * 100 = 5 back.
void CTwoPointScaleDlg::PresetFromChannel(const CModuleChannel& channel, int mode)
{
    // Stays 0 for an unknown range code or a mode other than 0 and 8. Both electrical points are
    // then 0, which ComputeScaling refuses as equal until one of them is changed.
    double half = 0.0;
    QString unit;
    if (mode == 0) {
        AnalogHalfRange(channel.GetRangeCode(), half, unit);
    } else if (mode == 8) {
        // For a strain gauge the code is itself the half-range in mV: code 10 gives -10 to 10.
        half = channel.GetRangeCode();
        unit = QStringLiteral("mV");
    }
    m_scale = channel.GetScale();
    m_offset = channel.GetOffset();
    m_elec1 = -half;
    m_elec2 = half;
    m_phys1 = -half * m_scale + m_offset;
    m_phys2 = half * m_scale + m_offset;
    m_liveElecText = QStringLiteral("0");
    m_livePhysText = QStringLiteral("0");
    m_elecUnit = unit;
    m_physUnit = platform::ToQString(channel.GetUnit());
    // The caption counts channels from 1, m_channel from 0.
    m_caption = platform::ToQString(
        FillTextFields(platform::LoadStringResource(IDS_CHANNEL_CAPTION), {m_channel + 1, channel.GetName()}));
}

// Puts the line phys = scale * elec + offset through both points. The checks all run before the
// first write, so a refusal leaves the members and the channel as they were. The point members
// must already hold the current entries; Apply sees to that through ControlsToValues.
bool CTwoPointScaleDlg::ComputeScaling(CModuleChannel& channel)
{
    if (m_elec1 == m_elec2) {
        platform::ShowMessage(kEqualPoints, platform::LoadStringResource(IDS_SCALE_APP_TITLE), platform::MB_OK);
        return false;
    }
    const double scale = (m_phys2 - m_phys1) / (m_elec2 - m_elec1);
    const double offset = m_phys1 - scale * m_elec1;
    // Points that differ can still overflow: 0 and 1e-300 against 0 and 1e10 would need a scale of
    // 1e310, beyond the range of a double.
    if (!std::isfinite(scale) || !std::isfinite(offset)) {
        platform::ShowMessage(platform::LoadStringResource(IDS_ENTER_NUMBER),
                              platform::LoadStringResource(IDS_SCALE_APP_TITLE), platform::MB_OK);
        return false;
    }
    // The rule a typed scale and offset meet: no factor 0 (two equal physical
    // values), above zero where the dialog wants it, and what the DBC carries.
    std::string refusal = ScaleRefusal(platform::FormatDoubleG(scale, "%.17g"), scale,
                                       m_module != nullptr && ScaleMustBePositive(*m_module, m_channel));
    // The offset is looked at only after the scale has passed, so at most one message appears.
    // Both are handed over with 17 significant digits, enough to give back the same double.
    if (refusal.empty())
        refusal = NumberCarryRefusal("Offset", platform::FormatDoubleG(offset, "%.17g"), offset);
    if (!refusal.empty()) {
        platform::ShowMessage(refusal, platform::LoadStringResource(IDS_SCALE_APP_TITLE), platform::MB_OK);
        return false;
    }
    m_scale = scale;
    m_offset = offset;
    channel.SetScale(scale);
    channel.SetOffset(offset);
    // The record keeps 15 bytes of the unit in its own encoding.
    channel.SetUnit(platform::FromQString(m_physUnit));
    return true;
}

void CTwoPointScaleDlg::ValuesToControls()
{
    m_editElec1->setText(ScaleNumber(m_elec1));
    m_editElec2->setText(ScaleNumber(m_elec2));
    m_editPhys1->setText(ScaleNumber(m_phys1));
    m_editPhys2->setText(ScaleNumber(m_phys2));
    m_editLiveElec->setText(m_liveElecText);
    m_editLivePhys->setText(m_livePhysText);
    m_labelElecUnit->setText(m_elecUnit.isEmpty() ? QStringLiteral("Einheit") : m_elecUnit);
    m_editPhysUnit->setText(m_physUnit);
    m_editCaption->setText(m_caption);
}

// Reads all four numbers into a local array before a member changes, so one bad entry leaves the
// earlier values whole. The first field that fails gets the focus with its text selected, and the
// later ones are not looked at.
bool CTwoPointScaleDlg::ControlsToValues()
{
    double values[4] = {};
    QLineEdit* edits[4] = {m_editElec1, m_editElec2, m_editPhys1, m_editPhys2};
    for (int i = 0; i < 4; ++i) {
        if (!platform::ParseDoubleStrict(platform::FromQString(edits[i]->text()), values[i])) {
            platform::ShowMessage(platform::LoadStringResource(IDS_ENTER_NUMBER),
                                  platform::LoadStringResource(IDS_SCALE_APP_TITLE), platform::MB_OK);
            edits[i]->setFocus();
            edits[i]->selectAll();
            return false;
        }
    }
    m_elec1 = values[0];
    m_elec2 = values[1];
    m_phys1 = values[2];
    m_phys2 = values[3];
    m_physUnit = m_editPhysUnit->text();
    return true;
}

// Reads the edits back first, since ValuesToControls rewrites them all and would drop what was
// typed in the other fields. An entry that does not parse ends the call after its message.
void CTwoPointScaleDlg::TakeLive(bool firstPoint)
{
    if (!ControlsToValues())
        return;
    (firstPoint ? m_elec1 : m_elec2) = m_liveElec;
    ValuesToControls();
}

// False means nothing was stored: no module, an entry that does not parse, or a scaling that was
// refused. accept relies on this to keep the dialog open with the entries in place.
bool CTwoPointScaleDlg::Apply()
{
    if (m_module == nullptr || !ControlsToValues())
        return false;
    return ComputeScaling(m_module->ChannelTable().Channel(m_channel));
}

void CTwoPointScaleDlg::accept()
{
    if (Apply())
        QDialog::accept();
}

// Touches only the two live fields. Going through ValuesToControls here would overwrite half-typed
// entries at each tick. The second text and value of the record are the electrical side, the first
// the physical one.
void CTwoPointScaleDlg::RefreshLiveValues()
{
    if (m_module == nullptr)
        return;
    const CLiveValue live = m_module->ChannelTable().GetLiveValue(m_channel);
    m_liveElecText = platform::ToQString(live.GetText2());
    m_livePhysText = platform::ToQString(live.GetText());
    m_liveElec = live.value2;
    m_livePhys = live.value;
    m_editLiveElec->setText(m_liveElecText);
    m_editLivePhys->setText(m_livePhysText);
}

// Turns the position back into a channel and searches from there, in the direction of the press,
// for the first scalable one. The search includes the start and goes round once; if no channel is
// scalable, the start is taken. With 8 channels and channel 2 shown, the position is 5: up makes
// it 6, so channel 1 is tried first, then 0, then 7.
void CTwoPointScaleDlg::OnSpin(int pos, int direction)
{
    if (m_module == nullptr)
        return;
    const int start = m_count - pos - 1;
    // Up raises the position and so lowers the channel number.
    const int step = direction > 0 ? -1 : 1;
    int channel = start;
    for (int i = 0; i < m_count; ++i) {
        // A C++ remainder keeps the sign, so the count is added before the second modulo: start 1,
        // step -1 and i = 2 give -1, which becomes 7.
        const int candidate = ((start + step * i) % m_count + m_count) % m_count;
        if (m_module->IsScalableChannel(candidate)) {
            channel = candidate;
            break;
        }
    }
    m_channel = channel;
    m_spinPos = m_count - channel - 1;
    // The search may have skipped channels, so the arrows are moved to the one really chosen.
    // SetPos sends no signal and so does not lead back here.
    m_spin->SetPos(m_spinPos);
    // Loads the values stored for the new channel; entries for the previous one that were not
    // applied are dropped.
    PresetFromChannel(m_module->ChannelTable().Channel(m_channel), m_mode);
    ValuesToControls();
}

void CTwoPointScaleDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog can be shown more than once. The check keeps it to one timer, as m_timer has room
    // for only one id to kill later.
    if (m_timer == 0) {
        const int32_t cycle = LiveCyclePeriod(10);
        // Qt fires a timer with period 0 on every pass of the event loop, so a cycle that is not
        // above 0 becomes 10 ms.
        const int period = cycle > 0 ? cycle : 10;
        m_timer = startTimer(period);
    }
}

void CTwoPointScaleDlg::hideEvent(QHideEvent* event)
{
    if (m_timer != 0) {
        killTimer(m_timer);
        // Back to 0, or the next showEvent would take the timer for running and the live values
        // would stand still.
        m_timer = 0;
    }
    QDialog::hideEvent(event);
}

void CTwoPointScaleDlg::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timer)
        RefreshLiveValues();
    else
        QDialog::timerEvent(event);
}
