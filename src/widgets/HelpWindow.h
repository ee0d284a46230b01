#pragma once
// The manual in a window of the program: the HTML text the PDF is written
// from, built into the program and shown in a text browser at the chapter a
// dialog asks for, so help needs no PDF viewer. The window is not modal: it
// stays open beside the dialog that asked for it.
#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstdint>

class QTextBrowser;

class CHelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit CHelpWindow(QWidget* parent = nullptr);

    // Shows the manual at `chapter` (an anchor name of the manual; empty or
    // unknown: its start).
    void ShowChapter(const QString& chapter);
    // The chapter asked for last ("" for the start).
    QString Chapter() const { return m_chapter; }
    // Where the heading of `chapter` lies in the browser's viewport (empty
    // when the manual has no such chapter).
    QRect ChapterRect(const QString& chapter) const;
    QTextBrowser* Browser() const { return m_browser; }

private:
    QTextBrowser* m_browser;
    QString m_chapter;
};

// Opens the help window at `chapter` (empty: the manual's start) and brings
// it to the front, beside `asker` (the window help was asked for; nullptr:
// the modal dialog that runs, else the active window). A modal dialog that
// runs owns the window, so that the window takes input beside it.
CHelpWindow* ShowHelp(const QString& chapter, QWidget* asker = nullptr);
// The help window now open, or nullptr.
CHelpWindow* OpenHelpWindow();
// F1 anywhere in `window` opens the help window at `chapter`.
void SetHelpChapter(QWidget* window, const QString& chapter);
// While a command of the main window runs: F1 in a window it opens over the
// main window that names no chapter of its own (its questions and notices,
// its file dialogs) opens `chapter`, not the main window's.
class ScopedCommandHelp {
public:
    explicit ScopedCommandHelp(const QString& chapter);
    ~ScopedCommandHelp();
    ScopedCommandHelp(const ScopedCommandHelp&) = delete;
    ScopedCommandHelp& operator=(const ScopedCommandHelp&) = delete;

private:
    QString m_outer;
};
// The chapter of the command that runs ("" when none).
QString CommandHelpChapter();
// A "Hilfe" button of `window`: it and F1 open the manual at `chapter`.
void ConnectHelpButton(QWidget* button, QWidget* window, const QString& chapter = {});
// The chapter F1 opens in `window` (unset: empty).
QString HelpChapterOf(const QWidget* window);

// Where the help window's frame goes (size `help`) beside the frame `asker`
// on the screen area `screen`, so that the user reads the manual and still
// reaches the dialog: right of it, else left, narrowed down to `minWidth` if
// need be, else below or above. Without room there and with `movedAsker`,
// the dialog goes to the screen's left (or top) edge when that leaves a
// narrower window (`kHelpLeastWidth`, 200 px high) beside it; `*movedAsker`
// then holds the dialog's new frame. With no room at all the help covers as
// little of the dialog's `buttons` as it can.
inline constexpr int kHelpLeastWidth = 280;
QRect HelpWindowPlace(const QRect& asker, const QList<QRect>& buttons, const QSize& help, const QRect& screen,
                      int minWidth = 360, QRect* movedAsker = nullptr);

// The frame rectangle `frame` moved onto the screen area `screen` (and cut to
// it where it is larger).
QRect KeepFrameOnScreen(const QRect& frame, const QRect& screen);

// Help contexts that grids answer for their parts (CCellGrid::OnQueryHelpContext):
// F1 over a part whose context names a chapter opens that chapter, any
// other context (0 among them) the window's own.
void SetHelpContextChapter(uint32_t context, const QString& chapter);
QString HelpContextChapter(uint32_t context);
