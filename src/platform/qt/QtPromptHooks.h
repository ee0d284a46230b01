#pragma once
// Qt implementations of the prompt and module-list hooks of the Qt-free layers:
// message boxes through QMessageBox, the wait cursor as an override cursor.
#include <QObject>
#include <atomic>
#include <functional>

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

    // The receive thread asks for the selected module on every frame, so the
    // index lives in an atomic that the module list keeps up to date.
    int GetSelectedModule() override { return m_selected.load(); }
    void SetSelectedModule(int index) { m_selected.store(index); }
    // May be called from any thread; the repaint itself runs on the GUI thread.
    void RepaintModuleList() override;
    void SetRepaintHandler(std::function<void()> handler) { m_repaint = std::move(handler); }

private:
    QWidget* m_parent = nullptr;
    std::atomic<int> m_selected{-1};
    std::function<void()> m_repaint;
    int m_waitDepth = 0;
    IPromptHooks* m_prevPrompts;
    IModuleListHooks* m_prevList;
};

}  // namespace platform
