#pragma once
// Qt implementations of the prompt and module-list hooks of the Qt-free layers:
// message boxes through QMessageBox, the wait cursor as an override cursor.
#include <QObject>

#include "platform/PromptHooks.h"

class QWidget;

namespace platform {

class QtPromptHooks : public QObject, public IPromptHooks, public IModuleListHooks {
    Q_OBJECT
public:
    // Installs itself as the hooks in use; the destructor restores the previous ones.
    QtPromptHooks();
    ~QtPromptHooks() override;

    // Parent window of the message boxes (the main frame); may stay null.
    void SetParentWindow(QWidget* parent) { m_parent = parent; }

    int MessageBox(const std::string& text, const std::string& caption, unsigned type) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;

    // The module list is reached through the shell services the main window
    // installs (model/ShellServices.h), so both roads see one list.
    int GetSelectedModule() override;
    void RepaintModuleList() override;

private:
    QWidget* m_parent = nullptr;
    int m_waitDepth = 0;
    IPromptHooks* m_prevPrompts;
    IModuleListHooks* m_prevList;
};

} // namespace platform
