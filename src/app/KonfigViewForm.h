#pragma once
// The program's main view: the module list, the bus buttons and the buttons
// that open the settings dialogs. Its first initial update opens the start
// file and runs the batch switches of the command line.
#include <QStringList>
#include <QWidget>
#include <functional>
#include <map>
#include <string>

#include "app/KonfigView.h"
#include "app/ModuleListGrid.h"

class CTAV_KonfigApp;
class QPushButton;
class QGroupBox;
class QLabel;

// Control ids of the form.
enum : int {
    IDC_MODULE_LIST = 1017,
    IDC_MODULE_GROUP = 1014,
    IDC_SEARCH = 1004,
    IDC_READ = 1005,
    IDC_READ_ALL = 1006,
    IDC_WRITE = 1007,
    IDC_WRITE_ALL = 1008,
    IDC_UPDATE_MODULES = 1276,
    IDC_GLOBAL_SETTINGS = 1010,
    IDC_MODULE_SETTINGS = 1367,
    IDC_CHANNEL_SETTINGS = 1009,
    IDC_HELP = 1011,
    IDC_CONFIGURE_AND_EXIT = 1365,
};

// The module list of the main view (null while none exists).
extern CModuleListGrid* g_pModuleListGrid;

class CTAV_KonfigView : public QWidget, public IKonfigView {
    Q_OBJECT
public:
    explicit CTAV_KonfigView(CTAV_KonfigApp& app);
    ~CTAV_KonfigView() override;

    // Handlers of the dialog buttons (global, module and channel settings,
    // help), registered by the code that builds those dialogs.
    static void SetButtonHandler(int buttonId, std::function<void()> handler);
    // The switches are read by the first view of a process; tests start several.
    static void ParseCommandLineAgain();

    QWidget* Widget() override { return this; }
    void OnInitialUpdate() override;
    void UpdateCommandButtons() override;
    void CancelCellEdit() override;
    bool EndCellEdit() override;
    void ClearRowOrder() override;
    void SyncRowCount() override;
    void SetRowCount(int rows) override;
    int GetRowCount() override;
    void ClearSelection() override;
    void Repaint() override;
    void Refresh() override;
    int RowToModule(int row) override;
    void MoveToRow(int row) override;
    bool IsRowMarked(int row) override;
    int GetSelectedModule() override;
    int ModuleForCommand() override;

    // Writes the module selected in the module list; uses program-wide state only.
    static void WriteSelectedModule();

    void OnSearch();
    void OnRead();
    void OnReadAll();
    void OnWrite();
    void OnWriteAll();
    void OnUpdateModules();
    void OnConfigureAndExit();
    void OpenModuleSettings();

    // The batch switches "-sn", "-ch", "-A", "-SA", "-Q"; `arguments` as the process got them.
    void RunCommandLineActions(const QStringList& arguments);

    QPushButton* Button(int id) const;
    CModuleListGrid* Grid() const { return m_grid; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPushButton* AddButton(int id, const char* text, const QRect& rect);
    void LayoutForm();
    void RunButtonHandler(int id);
    bool HasCurrentRow() const;

    CTAV_KonfigApp& m_app;
    CModuleListGrid* m_grid = nullptr;
    QGroupBox* m_listPlaceholder = nullptr;
    QGroupBox* m_moduleGroup = nullptr;
    QLabel* m_bitmap = nullptr;
    std::map<int, QPushButton*> m_buttons;
    std::map<int, int> m_rightMargins;
    // Room right of the module list for the buttons.
    int m_sideWidth = 155;
};

// Sets a channel's OUT flag in the two steps of the batch switch "-A" at CCP
// station `station` (a module's serial number), whether the set-up holds the
// module or not; false (with a message) when a step failed or was refused.
bool RunChannelFlagSequence(int station, int channel);
