#include "widgets/HelpWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <utility>

#include "grid/CellGrid.h"
#include "grid/GridHelp.h"
#include "platform/qt/QtText.h"
#include "platform/qt/WindowHelp.h"
#include "widgets/AppDialogs.h"
#include "widgets/DialogFit.h"
#include "widgets/ShellWindow.h"

namespace {

QPointer<CHelpWindow> g_help;
QString g_commandChapter;
// The help window's frame as the window system last had it (none before its
// first showing).
QMargins g_helpFrame;
const char* const kChapterProperty = "helpChapter";
// The size the window opens with (frame excluded).
constexpr QSize kHelpSize(640, 560);

const QUrl& ManualUrl()
{
    static const QUrl url(QStringLiteral("qrc:/manual/Handbuch.html"));
    return url;
}

// The block that holds the anchor `name` (invalid when none does).
QTextBlock AnchorBlock(const QTextDocument& document, const QString& name)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().anchorNames().contains(name))
                return block;
    return {};
}

} // namespace

static void InitManualResource()
{
    // The manual is built into this library: its resource must be registered
    // by name, or the linker drops it.
    Q_INIT_RESOURCE(manual);
}

CHelpWindow::CHelpWindow(QWidget* parent) : QWidget(parent, Qt::Window), m_browser(new QTextBrowser(this))
{
    InitManualResource();
    setWindowTitle(QStringLiteral("Morvalink \u2013 Hilfe"));
    m_browser->setOpenExternalLinks(false);
    m_browser->setSource(ManualUrl());
    // The PDF beside the program is the manual for printing.
    auto* pdf = new QPushButton(QStringLiteral("Handbuch als PDF \u00f6ffnen"), this);
    pdf->setAutoDefault(false);
    connect(pdf, &QPushButton::clicked, this, [] { OpenManualPdf(); });
    auto* close = new QPushButton(QStringLiteral("Schlie\u00dfen"), this);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(pdf);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_browser, 1);
    layout->addLayout(buttons);
    resize(kHelpSize);
}

void CHelpWindow::ShowChapter(const QString& chapter)
{
    const bool known = !chapter.isEmpty() && AnchorBlock(*m_browser->document(), chapter).isValid();
    m_chapter = known ? chapter : QString();
    QUrl url = ManualUrl();
    if (known)
        url.setFragment(chapter);
    // The same source with another fragment only scrolls; the start needs the scroll bar set.
    m_browser->setSource(url);
    if (known)
        m_browser->scrollToAnchor(chapter);
    else
        m_browser->verticalScrollBar()->setValue(0);
}

QRect CHelpWindow::ChapterRect(const QString& chapter) const
{
    const QTextBlock block = AnchorBlock(*m_browser->document(), chapter);
    if (!block.isValid())
        return {};
    QTextCursor cursor(block);
    QRect rect = m_browser->cursorRect(cursor);
    rect.setWidth(std::max(rect.width(), 1));
    return rect;
}

QRect HelpWindowPlace(const QRect& asker, const QList<QRect>& buttons, const QSize& help, const QRect& screen,
                      int minWidth, QRect* movedAsker)
{
    const int width = std::min(help.width(), screen.width());
    const int height = std::min(help.height(), screen.height());
    const int top = std::clamp(asker.top(), screen.top(), screen.bottom() + 1 - height);
    const int roomRight = screen.right() - asker.right();
    const int roomLeft = asker.left() - screen.left();
    // Beside the dialog, the whole window or narrowed.
    if (roomRight >= width)
        return {asker.right() + 1, top, width, height};
    if (roomLeft >= width)
        return {asker.left() - width, top, width, height};
    if (std::max(roomRight, roomLeft) >= minWidth) {
        if (roomRight >= roomLeft)
            return {asker.right() + 1, top, roomRight, height};
        return {screen.left(), top, roomLeft, height};
    }
    // Below or above it, lowered to the room there.
    const int minHeight = std::min(height, 200);
    const int left = std::clamp(asker.left(), screen.left(), screen.right() + 1 - width);
    const int roomBelow = screen.bottom() - asker.bottom();
    const int roomAbove = asker.top() - screen.top();
    if (std::max(roomBelow, roomAbove) >= minHeight) {
        if (roomBelow >= roomAbove)
            return {left, asker.bottom() + 1, width, std::min(height, roomBelow)};
        const int h = std::min(height, roomAbove);
        return {left, asker.top() - h, width, h};
    }
    // Room beside or below the dialog once it stands at the screen's edge:
    // the dialog moves rather than the manual covering it.
    if (movedAsker != nullptr) {
        const int freeWidth = screen.width() - asker.width();
        const int freeHeight = screen.height() - asker.height();
        if (freeWidth >= kHelpLeastWidth) {
            *movedAsker = QRect(QPoint(screen.left(), asker.top()), asker.size());
            return {screen.left() + asker.width(), top, std::min(width, freeWidth), height};
        }
        if (freeHeight >= minHeight) {
            *movedAsker = QRect(QPoint(asker.left(), screen.top()), asker.size());
            return {left, screen.top() + asker.height(), width, std::min(height, freeHeight)};
        }
    }
    // No room: over the dialog where it hides the fewest of its buttons (in
    // area), then the least of the dialog, at a corner of the screen, lowered
    // to stay off a button row if that leaves a readable window.
    QRect buttonRows;
    for (const QRect& b : buttons)
        buttonRows |= b;
    QList<QRect> candidates;
    for (const bool right : {false, true}) {
        const int x = right ? screen.right() + 1 - width : screen.left();
        candidates << QRect(x, screen.top(), width, height) << QRect(x, screen.bottom() + 1 - height, width, height);
        if (buttonRows.isValid()) {
            const int above = buttonRows.top() - screen.top();
            if (above >= minHeight)
                candidates << QRect(x, screen.top(), width, std::min(height, above));
            const int below = screen.bottom() - buttonRows.bottom();
            if (below >= minHeight)
                candidates << QRect(x, screen.bottom() + 1 - std::min(height, below), width, std::min(height, below));
        }
    }
    const auto area = [](const QRect& r) { return qint64(r.width()) * r.height(); };
    const auto covered = [&](const QRect& r) {
        qint64 hidden = 0;
        for (const QRect& b : buttons)
            hidden += area(r & b);
        return std::pair(hidden, area(r & asker));
    };
    return *std::min_element(candidates.begin(), candidates.end(),
                             [&](const QRect& a, const QRect& b) { return covered(a) < covered(b); });
}

QRect KeepFrameOnScreen(const QRect& frame, const QRect& screen)
{
    const QSize size = frame.size().boundedTo(screen.size());
    const int left = std::clamp(frame.left(), screen.left(), screen.right() + 1 - size.width());
    const int top = std::clamp(frame.top(), screen.top(), screen.bottom() + 1 - size.height());
    return {QPoint(left, top), size};
}

namespace {

// The buttons of `window` on the screen.
QList<QRect> ButtonRects(const QWidget* window)
{
    QList<QRect> rects;
    for (const QPushButton* b : window->findChildren<QPushButton*>())
        if (b->isVisible() && b->window() == window)
            rects << QRect(b->mapToGlobal(QPoint(0, 0)), b->size());
    return rects;
}

// Moves the help window beside `asker` unless it already lies clear of it
// (where the user may have put it).
void PlaceBeside(CHelpWindow& help, QWidget& asker, bool opening)
{
    // The frames as the window system has them: QWidget::frameGeometry()
    // now and then forgets the frame of a window that has resized itself
    // (the live values widen a column), and the help window then ran one
    // title bar off the screen.
    const QMargins margins = WindowFrameMargins(asker);
    const QRect frame = asker.geometry().marginsAdded(margins);
    if (!opening && !help.geometry().marginsAdded(WindowFrameMargins(help)).intersects(frame))
        return;
    QScreen* screen = asker.screen();
    if (screen == nullptr)
        return;
    // The help window's own frame once it has one (a dialog's frame may be
    // thinner: with the asker's the window ran off the screen's bottom);
    // before its first showing the asker's stands in.
    // A maximized asker has no borders at all: the help window's frame of an
    // earlier showing is the better stand-in.
    const QMargins own = !opening ? WindowFrameMargins(help) : !g_helpFrame.isNull() ? g_helpFrame : margins;
    if (!opening && !own.isNull())
        g_helpFrame = own;
    const QSize size = opening ? kHelpSize : help.size();
    QRect moved;
    const QRect place =
        HelpWindowPlace(frame, ButtonRects(&asker), size.grownBy(own), screen->availableGeometry(), 360, &moved);
    if (moved.isValid() && moved != frame)
        asker.move(moved.topLeft());
    help.setGeometry(place.marginsRemoved(own));
}

// A window just shown is framed by the window manager a moment later. Placed
// with a stand-in frame thinner than its own (first showing beside a
// maximized window), it would run off the screen by the difference: once
// its frame is known, it is moved back onto the screen. Asked for a second
// at most.
void KeepOnScreenOnceFramed(CHelpWindow& help)
{
    auto* timer = new QTimer(&help);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, &help, [&help, timer, ticks = 0]() mutable {
        const QMargins margins = WindowFrameMargins(help);
        if (margins.isNull() && ++ticks < 50 && help.isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        const QScreen* screen = help.screen();
        if (margins.isNull() || !help.isVisible() || screen == nullptr)
            return;
        g_helpFrame = margins;
        const QRect frame = help.geometry().marginsAdded(margins);
        const QRect kept = KeepFrameOnScreen(frame, screen->availableGeometry());
        if (kept != frame)
            help.setGeometry(kept.marginsRemoved(margins));
    });
    timer->start();
}

} // namespace

CHelpWindow* ShowHelp(const QString& chapter, QWidget* asker)
{
    // A modal dialog blocks every window it does not own: the window belongs
    // to the dialog that runs, else to the main window.
    QWidget* owner = QApplication::activeModalWidget();
    if (owner == nullptr)
        owner = ShellMainWindow();
    if (g_help && g_help->parentWidget() != owner)
        delete g_help.data();
    if (!g_help)
        g_help = new CHelpWindow(owner);
    CHelpWindow* help = g_help.data();
    if (asker == nullptr)
        asker = QApplication::activeModalWidget();
    if (asker == nullptr && QApplication::activeWindow() != help)
        asker = QApplication::activeWindow();
    if (asker == nullptr)
        asker = owner;
    const bool opening = !help->isVisible();
    if (asker != nullptr && asker->window() != help)
        PlaceBeside(*help, *asker->window(), opening);
    help->show();
    if (opening)
        KeepOnScreenOnceFramed(*help);
    help->ShowChapter(chapter);
    help->raise();
    help->activateWindow();
    return help;
}

CHelpWindow* OpenHelpWindow()
{
    return g_help && g_help->isVisible() ? g_help.data() : nullptr;
}

namespace {

std::map<uint32_t, QString>& ContextChapters()
{
    static std::map<uint32_t, QString> chapters;
    return chapters;
}

// The chapter of the grid part under the mouse, when that grid lies in the
// window the key went to and answers a context that names one.
QString GridPartChapter(const QWidget* keyTarget)
{
    const QPoint at = QCursor::pos();
    for (QWidget* w = QApplication::widgetAt(at); w != nullptr; w = w->parentWidget()) {
        auto* grid = qobject_cast<CCellGrid*>(w);
        if (grid == nullptr)
            continue;
        uint32_t context = 0;
        if (grid->window() != keyTarget->window() || !QueryGridHelpContext(*grid, at, &context))
            return {};
        return HelpContextChapter(context);
    }
    return {};
}

// F1 anywhere in the program: the chapter of the window the key went to, or
// of the nearest window that owns it. One filter on the application sees the
// key before any control (the grids take keys for themselves).
class CHelpKeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier || !target->isWidgetType())
            return false;
        QWidget* keyWindow = static_cast<QWidget*>(target)->window();
        if (const QString chapter = GridPartChapter(static_cast<QWidget*>(target)); !chapter.isEmpty()) {
            ShowHelp(chapter, keyWindow);
            return true;
        }
        for (QWidget* w = keyWindow; w != nullptr; w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
            if (qobject_cast<CHelpWindow*>(w) != nullptr)
                return false;
            QString chapter;
            if (w != keyWindow && w == ShellMainWindow() && !g_commandChapter.isEmpty())
                chapter = g_commandChapter; // a window of the running command
            else if (w->property(kChapterProperty).isValid())
                chapter = HelpChapterOf(w);
            else if (const uint32_t context = platform::WindowHelpContext(w); context != 0)
                chapter = HelpContextChapter(context);
            if (chapter.isEmpty() && !w->property(kChapterProperty).isValid())
                continue;
            // Beside the window the key went to, also where an owner names
            // the chapter: that window is the one the user works in.
            ShowHelp(chapter, keyWindow);
            return true;
        }
        return false;
    }
};

} // namespace

ScopedCommandHelp::ScopedCommandHelp(const QString& chapter) : m_outer(g_commandChapter)
{
    g_commandChapter = chapter;
}

ScopedCommandHelp::~ScopedCommandHelp()
{
    g_commandChapter = m_outer;
}

QString CommandHelpChapter()
{
    return g_commandChapter;
}

void SetHelpChapter(QWidget* window, const QString& chapter)
{
    if (window == nullptr)
        return;
    window->setProperty(kChapterProperty, chapter);
    static QPointer<CHelpKeyFilter> filter;
    if (!filter && QCoreApplication::instance() != nullptr) {
        filter = new CHelpKeyFilter(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(filter);
    }
}

void ConnectHelpButton(QWidget* button, QWidget* window, const QString& chapter)
{
    if (auto* push = qobject_cast<QAbstractButton*>(button))
        QObject::connect(push, &QAbstractButton::clicked, window, [chapter, window] { ShowHelp(chapter, window); });
    SetHelpChapter(window, chapter);
}

QString HelpChapterOf(const QWidget* window)
{
    return window ? window->property(kChapterProperty).toString() : QString();
}

void SetHelpContextChapter(uint32_t context, const QString& chapter)
{
    ContextChapters()[context] = chapter;
}

QString HelpContextChapter(uint32_t context)
{
    const auto it = ContextChapters().find(context);
    return context != 0 && it != ContextChapters().end() ? it->second : QString();
}
