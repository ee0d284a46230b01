#pragma once
// Configuration dialog of the single-channel modules with their header at
// 0xF800: flow sensor ("SensorKQ", "DRK73"), flow-rate module ("FlowRate")
// and CAN clock ("CAN_Clock"). Besides the common module dialog behaviour it
// holds the module's five flow characteristic headers, read when it opens
// and after an adjustment, which the grid's characteristic column shows.
#include <QString>
#include <array>
#include <functional>
#include <string>

#include "model/FlowCharacteristicHeader.h"
#include "moduledlgs/ModuleDlg.h"

class CFlowRateGrid;

// Control ids of the single-channel module dialog.
enum : int {
    IDC_SINGLE_GRID = 1208,
    IDC_SINGLE_APPLY = 1209,
    IDC_SINGLE_WRITE = 1210,
    IDC_SINGLE_HELP = 1211,
    IDC_SINGLE_ADJUST = 2012,
};

// Subtype of a designation, as the table of module kinds gives it: 1 flow
// sensor or pressure, 2 flow rate, 3 CAN clock (the highest wins), else 0.
int SingleSensorSubtype(const std::string& designation);

class CSingleSensorModuleDlg : public CModuleDlg {
    Q_OBJECT
public:
    using Headers = std::array<FlowCharacteristicHeader, FlowCharacteristicHeader::kCount>;
    // The characteristic editor of a subtype (1 flow sensor, 2 flow rate),
    // run modally by "Justierung" for the dialog's module; none registered:
    // nothing is edited.
    using CharacteristicEditor = std::function<void(int moduleIndex, QWidget* parent)>;
    static void SetCharacteristicEditor(int subtype, CharacteristicEditor editor);

    CSingleSensorModuleDlg(int moduleIndex, const QString& designation, const QString& userName,
                           const QString& serialText, QWidget* parent = nullptr);
    ~CSingleSensorModuleDlg() override;

    CFlowRateGrid* Grid() const { return m_grid; }
    int Subtype() const { return m_subtype; }
    const Headers& CharacteristicHeaders() const { return m_headers; }

    // Subtype 1: ReadSensorCharacteristics; 2: ReadFlowRateCharacteristics; 3: nothing.
    void LoadCharacteristics();
    // The five headers of a flow sensor over its sensor command interface.
    void ReadSensorCharacteristics();
    // The five headers of a flow-rate module from its calibration block.
    void ReadFlowRateCharacteristics();
    // The selected characteristic's full scale into calibration value slot 0.
    void ApplySelectedCharacteristic(bool readSucceeded);
    // "Justierung": stop reading, run the subtype's editor, reload, restart.
    void OnAdjust();

protected:
    bool TransferGrids(bool checkNames) override;
    void OnLiveTick() override;

private:
    void BuildTemplate();
    void AddAdjustButton();

    QString m_designation;
    int m_moduleIndex;
    int m_subtype;
    Headers m_headers;
    CFlowRateGrid* m_grid = nullptr;
};
