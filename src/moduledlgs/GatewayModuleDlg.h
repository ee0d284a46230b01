#pragma once
// Configuration dialog of the gateway (repeater) modules: the gateway grid on
// the module dialog template with the shared apply, write and help. Online
// reading runs while the dialog is open, though the gateway's frames are not
// decoded and its grid has no live column.
#include <QString>

#include "moduledlgs/ModuleDlg.h"

class CGatewayGrid;
struct ModuleDlgArgs;

class CGatewayModuleDlg : public CModuleDlg {
    Q_OBJECT
public:
    static constexpr uint16_t kModuleKind = 9;

    CGatewayModuleDlg(int moduleIndex, const QString& designation, const QString& userName, const QString& serialText,
                      QWidget* parent = nullptr);
    ~CGatewayModuleDlg() override;

    CGatewayGrid* Grid() const { return m_grid; }

protected:
    bool TransferGrids(bool checkNames) override;

private:
    int m_moduleIndex; // the module its grid shows
    CGatewayGrid* m_grid = nullptr;
};

// The dispatch row "Gateway".
void OpenGatewayModuleDlg(const ModuleDlgArgs& args);
