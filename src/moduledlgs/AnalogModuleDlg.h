#pragma once
// Configuration dialog of the analog-input modules: the analog grid on the
// module dialog template and, for modules spoken to over XCP, the counter
// grid below it (a channel is either analog or counter); live display,
// apply, write and help.
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>

#include "moduledlgs/ModuleDlg.h"

class CAnalogGrid;
class CExtCounterGrid;

// The compact layout of a single-sensor module: the grid shrinks below its
// arranged size (never below what its columns and rows need) and the buttons
// sit 30 px below it. Rectangles in client coordinates.
struct CompactSensorLayout {
    QRect grid, apply, cancel, write, help;
    QSize client;
};
CompactSensorLayout ArrangeCompactSensor(const QRect& grid, const QSize& gridNeeded, const QRect& apply,
                                         const QRect& cancel, const QRect& write, const QRect& help);

class CAnalogModuleDlg : public CModuleDlg {
    Q_OBJECT
public:
    CAnalogModuleDlg(int moduleIndex, const QString& designation, const QString& userName, const QString& serialText,
                     int meterPort, QWidget* parent = nullptr);
    ~CAnalogModuleDlg() override;

    CAnalogGrid* Grid() const { return m_grid; }
    // The counter grid of a module spoken to over XCP, else null.
    CExtCounterGrid* CounterGrid() const { return m_counterGrid; }
    // The grids tell a switched row here (context: their placeholder id): the
    // analog and the counter channel of one input exclude each other.
    static void OnChannelSwitched(intptr_t placeholder, int row, bool on);
    int MeterPort() const { return m_meterPort; }
    // Identifier mode 0 "benutzerdefiniert", 1 "automatisch" (numbers the rows).
    void OnIdentifierModeChanged(int position);

protected:
    bool TransferGrids(bool checkNames) override;
    bool WriteAllowed() override;
    void OnLiveTick() override;

private:
    // False (after saying which row) when a counter row runs past its frame
    // or shares bits with another row of its identifier.
    bool CounterRowsFit();
    void ApplyCompactSensorLayout();

    QString m_designation;
    int m_moduleIndex;
    int m_meterPort;
    CAnalogGrid* m_grid = nullptr;
    CExtCounterGrid* m_counterGrid = nullptr;
};
