#pragma once
// "Zweipunktskalierung": sets scale factor and offset of one analog or
// strain-gauge channel from two electrical points and the physical values
// they stand for, shows the channel's live values and steps through the
// module's scalable channels. Works on the record it is given (a grid's
// working copy); only "Übernehmen" and OK change it.
#include <QDialog>
#include <QString>
#include <memory>

class CModule;
class LiveElectricalTextWatch;
class CModuleChannel;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The up-down arrows of a wrapping spin control: the position runs over
// 0..max; the up arrow raises it.
class CSpinArrows : public QWidget {
    Q_OBJECT
public:
    explicit CSpinArrows(QWidget* parent = nullptr);
    void SetRange(int max);
    void SetPos(int pos) { m_pos = pos; }
    int GetPos() const { return m_pos; }
    // One press: +1 up, -1 down (wrapping).
    void Step(int direction);

signals:
    // The new position and the direction of the press.
    void moved(int pos, int direction);

private:
    int m_max = 0;
    int m_pos = 0;
};

class CTwoPointScaleDlg : public QDialog {
    Q_OBJECT
public:
    // Control ids of the template.
    enum : int {
        IDD_TWO_POINT_SCALE = 210,
        IDC_ELEC_GROUP = 1398,
        IDC_PHYS_GROUP = 1399,
        IDC_LIVE_ELEC_LABEL = 1396,
        IDC_LIVE_PHYS_LABEL = 1395,
        IDC_PHYS_UNIT_LABEL = 1388,
        IDC_ELEC_2 = 1120,
        IDC_ELEC_1 = 1154,
        IDC_PHYS_2 = 1121,
        IDC_PHYS_1 = 1155,
        IDC_CAPTION = 1122,
        IDC_LIVE_ELEC = 1123,
        IDC_LIVE_PHYS = 1124,
        IDC_PHYS_UNIT = 1131,
        IDC_ELEC_UNIT = 1401,
        IDC_SPIN = 1387,
        IDC_APPLY = 1394,
        IDC_TAKE_LIVE_1 = 1106,
        IDC_TAKE_LIVE_2 = 1089,
        kTimerId = 100,
    };

    // mode: the module type code of the grid, 0 analog or 8 strain gauge.
    CTwoPointScaleDlg(CModule* module, int channel, int mode, QWidget* parent = nullptr);
    ~CTwoPointScaleDlg() override;

    // Points, units and caption of a channel; keeps its scale and offset.
    void PresetFromChannel(const CModuleChannel& channel, int mode);
    // Scale factor, offset and unit into the channel; false (nothing stored,
    // a message shown) when the two electrical points are equal.
    bool ComputeScaling(CModuleChannel& channel);

    int GetChannel() const { return m_channel; }
    double GetScale() const { return m_scale; }
    double GetOffset() const { return m_offset; }
    int GetSpinPosition() const { return m_spinPos; }
    // The timer's work: live texts and numbers of the channel.
    void RefreshLiveValues();
    // The spin's work: the next scalable channel in the direction of the press.
    void OnSpin(int pos, int direction);

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // Values into the controls, and back (false after a refused entry).
    void ValuesToControls();
    bool ControlsToValues();
    void TakeLive(bool firstPoint);
    bool Apply();

    CModule* m_module;
    int m_mode;
    int m_channel;
    int m_count;
    int m_spinPos = 0;
    double m_elec1 = 0.0, m_elec2 = 0.0, m_phys1 = 0.0, m_phys2 = 0.0;
    double m_liveElec = 0.0, m_livePhys = 0.0;
    QString m_liveElecText, m_livePhysText, m_elecUnit, m_physUnit, m_caption;
    double m_scale = 1.0, m_offset = 0.0;
    int m_timer = 0;
    // The decoder writes the electrical texts of the record only while asked.
    std::unique_ptr<LiveElectricalTextWatch> m_electricalWatch;

    QLineEdit* m_editElec1;
    QLineEdit* m_editElec2;
    QLineEdit* m_editPhys1;
    QLineEdit* m_editPhys2;
    QLineEdit* m_editCaption;
    QLineEdit* m_editLiveElec;
    QLineEdit* m_editLivePhys;
    QLineEdit* m_editPhysUnit;
    QLabel* m_labelElecUnit;
    CSpinArrows* m_spin;
};
