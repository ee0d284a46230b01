#pragma once
// Qt implementation of the prompt hooks of the Qt-free layers: message boxes
// through QMessageBox, the wait cursor as an override cursor.
#include <QObject>
#include <functional>

#include "platform/PromptHooks.h"

class QWidget;

namespace platform {

class QtPromptHooks : public QObject, public IPromptHooks {
    Q_OBJECT
public:
    // Installs itself as the hooks in use; the destructor restores the previous ones.
    QtPromptHooks();
    ~QtPromptHooks() override;

    // Parent window of the message boxes (the main frame); may stay null.
    void SetParentWindow(QWidget* parent) { m_parent = parent; }
    // The same, asked for at each box (it wins over SetParentWindow).
    void SetParentProvider(std::function<QWidget*()> parent) { m_parentProvider = std::move(parent); }

    int MessageBox(const std::string& text, const std::string& caption, unsigned type) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;

private:
    QWidget* m_parent = nullptr;
    std::function<QWidget*()> m_parentProvider;
    int m_waitDepth = 0;
    ScopedPrompts m_installed{*this};
};

} // namespace platform
