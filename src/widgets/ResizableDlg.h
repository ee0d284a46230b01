#pragma once
// Dialog base that keeps its controls in place while the user resizes it.
// Each control registered with AddAnchor follows the client area's growth by
// four factors (move and grow, horizontally and vertically); every size is
// measured from the rectangle the control had at registration, so repeated
// resizing never accumulates rounding. The dialog cannot be made smaller than
// at its first show, and a size grip sits in the bottom right corner.
#include <QDialog>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <functional>
#include <vector>

class QSizeGrip;

class CResizableDlg : public QDialog {
    Q_OBJECT
public:
    struct AnchorRecord {
        QPointer<QWidget> control; // null: skipped when resizing
        double moveX = 0;
        double moveY = 0;
        double growX = 0;
        double growY = 0;
        QRect rect; // at registration, in client coordinates
    };

    explicit CResizableDlg(QWidget* parent = nullptr);
    ~CResizableDlg() override;

    // Registers the control with that id (property "controlId" or object name,
    // as FindDialogItem finds it). Factors are percent of the client size's
    // change. Call after the control has its initial place, that is in or
    // after OnInitDialog. An unknown id gives a record that is skipped.
    void AddAnchor(int controlId, double moveX, double moveY, double growX, double growY);
    // The same for a widget at hand.
    void AddAnchor(QWidget* control, double moveX, double moveY, double growX, double growY);

    const std::vector<AnchorRecord>& Anchors() const { return m_anchors; }
    QSizeGrip* SizeGrip() const { return m_grip; }
    QSize InitialClientSize() const { return {m_initialClientWidth, m_initialClientHeight}; }

    // A dialog without a sizing frame gets no grip (set before the first show).
    void SetSizingFrame(bool on);
    bool HasSizingFrame() const { return m_sizingFrame; }

protected:
    // Runs once, at the first show, when the dialog has its initial size;
    // derived classes call the base first and then register their anchors.
    virtual void OnInitDialog();

    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void UpdateGripVisibility();

    bool m_showSizeGrip = true;
    bool m_sizingFrame = true;
    bool m_initialised = false;
    std::vector<AnchorRecord> m_anchors;
    int m_initialClientWidth = 0;
    int m_initialClientHeight = 0;
    QSizeGrip* m_grip = nullptr;
};

// The client size a window of `widget`'s screen can take without reaching
// past the screen's available area: that area less the window frame, as the
// shown window that owns `widget`'s dialog is framed (none when unknown).
QSize ScreenRoomFor(const QWidget* widget);
// Tests give the available area's size; an empty function restores the screen's.
void SetScreenRoomSource(std::function<QSize()> source);
