#include "widgets/HelpWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/qt/QtText.h"
#include "widgets/AppDialogs.h"
#include "widgets/ShellWindow.h"

namespace {

QPointer<CHelpWindow> g_help;
const char* const kChapterProperty = "helpChapter";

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
    resize(640, 560);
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

CHelpWindow* ShowHelp(const QString& chapter)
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
    help->show();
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
        for (QWidget* w = static_cast<QWidget*>(target)->window(); w != nullptr;
             w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
            if (qobject_cast<CHelpWindow*>(w) != nullptr)
                return false;
            if (w->property(kChapterProperty).isValid()) {
                ShowHelp(HelpChapterOf(w));
                return true;
            }
        }
        return false;
    }
};

} // namespace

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
        QObject::connect(push, &QAbstractButton::clicked, window, [chapter] { ShowHelp(chapter); });
    SetHelpChapter(window, chapter);
}

QString HelpChapterOf(const QWidget* window)
{
    return window ? window->property(kChapterProperty).toString() : QString();
}
