#include "platform/qt/WindowTitle.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFontMetrics>
#include <QGridLayout>
#include <QWidget>
#include <algorithm>

namespace platform {

namespace {
// Icon, the three title-bar buttons and the margins of the usual window managers.
constexpr int kTitleBarFurniture = 130;
} // namespace

int TitleBarWidth(const QString& title)
{
    // Title bars draw bold, often a little larger than the dialog font.
    QFont font = QApplication::font();
    font.setBold(true);
    const int text = QFontMetrics(font).horizontalAdvance(title);
    return text + text / 8 + kTitleBarFurniture;
}

void KeepTitleWhole(QWidget& window)
{
    const int needed = TitleBarWidth(window.windowTitle());
    QLayout* layout = window.layout();
    if (layout == nullptr) {
        window.setMinimumWidth(std::max(window.minimumWidth(), needed));
        if (window.width() < needed)
            window.resize(needed, window.height());
        return;
    }
    // A layout that fixes the window's size sets it from its own minimum:
    // the width goes into the layout.
    const QMargins margins = layout->contentsMargins();
    const int inner = needed - margins.left() - margins.right();
    if (layout->totalMinimumSize().width() >= needed)
        return;
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        grid->addItem(new QSpacerItem(inner, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      std::max(1, grid->columnCount()));
    } else if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
        if (box->direction() == QBoxLayout::TopToBottom || box->direction() == QBoxLayout::BottomToTop)
            box->addStrut(inner);
        else
            box->addSpacing(needed - layout->totalMinimumSize().width());
    } else {
        window.setMinimumWidth(std::max(window.minimumWidth(), needed));
    }
    layout->invalidate();
}

} // namespace platform
