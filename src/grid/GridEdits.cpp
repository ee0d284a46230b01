/*
 * Handles typing into a grid cell: which characters get in, how the text is shaped and when the
 * edit ends. A mask is split into two parallel templates that typing, refusal texts and conforming
 * read by position. Both edit widgets pass typed characters through TypeChar, where the owner can
 * refuse or replace them. BeginRun resets the state and has to come before the first key; a move
 * key or a focus loss then leads to EndRun, which hands the text to the grid. If the grid refuses
 * it, the edit stays open and takes the focus back.
 */
#include "grid/GridEdits.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QTimer>
#include <QToolTip>
#include <algorithm>

#include "grid/CellGrid.h"
#include "grid/GridParts.h"
#include "platform/qt/WindowShortcuts.h"

// ---- CGridMask ----------------------------------------------------------------------------

void CGridMask::SetMask(const QString* mask)
{
    m_mask = mask != nullptr ? *mask : QString();
    m_maskTemplate.clear();
    m_literalTemplate.clear();
    m_active = !m_mask.isEmpty();
    if (!m_active)
        return;
    static const QString maskChars = QStringLiteral("09#L?Aa&C");
    // Both templates get one entry per text position, so they stay equally long and one index
    // serves both. Mask 00\L-? gives five positions: the mask template holds 0, 0, marker, marker,
    // ? and the literal template holds marker, marker, L, -, marker.
    for (qsizetype i = 0; i < m_mask.size(); ++i) {
        const QChar c = m_mask[i];
        // A backslash makes the next character a literal and takes no position itself. At the very
        // end of the mask it has nothing to escape and becomes a literal through the last branch.
        if (c == u'\\' && i + 1 < m_mask.size()) {
            m_maskTemplate += QChar(LiteralMarker);
            m_literalTemplate += m_mask[++i];
        } else if (maskChars.contains(c)) {
            m_maskTemplate += c;
            m_literalTemplate += QChar(LiteralMarker);
        } else {
            m_maskTemplate += QChar(LiteralMarker);
            m_literalTemplate += c;
        }
    }
}

bool CGridMask::Fits(QChar maskChar, char32_t c)
{
    const bool digit = c >= '0' && c <= '9';
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool blank = c == ' ';
    switch (maskChar.unicode()) {
    case '0':
        return digit;
    case '9':
        return digit || blank;
    case '#':
        return digit || blank || c == '+' || c == '-';
    case 'L':
        return letter;
    case '?':
        return letter || blank;
    case 'A':
        return letter || digit;
    case 'a':
        return letter || digit || blank;
    case '&':
    case 'C':
        return !IsControl(c);
    default:
        return true;
    }
}

// Works on the caller's copy of the text, so the position is found as if the selection were
// already gone. With mask 00-00, text 12 and the caret at 2, the hyphen is inserted and 3 is
// returned; a typed 3 then gives 12-3.
int CGridMask::TypingPosition(QString* text, int selStart, int selEnd) const
{
    // The selection may come in either order and may reach past the text; sorting and clamping
    // keep the removal within bounds.
    const int a = std::clamp(std::min(selStart, selEnd), 0, static_cast<int>(text->size()));
    const int b = std::clamp(std::max(selStart, selEnd), 0, static_cast<int>(text->size()));
    text->remove(a, b - a);
    int caret = a;
    if (caret >= m_maskTemplate.size())
        return -1;
    if (m_literalTemplate[caret] != QChar(LiteralMarker)) {
        text->insert(caret, m_literalTemplate[caret]);
        ++caret;
    }
    return caret;
}

int CGridMask::AcceptChar(const QString& text, int selStart, int selEnd, char32_t c, QString* newText,
                          int* newCaret) const
{
    const QString ch = QString::fromUcs4(&c, 1);
    QString t = text;
    if (!m_active || IsControl(c)) {
        const int a = std::clamp(std::min(selStart, selEnd), 0, static_cast<int>(t.size()));
        const int b = std::clamp(std::max(selStart, selEnd), 0, static_cast<int>(t.size()));
        *newText = t.left(a) + ch + t.mid(b);
        *newCaret = a + static_cast<int>(ch.size());
        return 1;
    }
    int caret = TypingPosition(&t, selStart, selEnd);
    if (caret < 0)
        return 0;
    // The caret can stand right behind the template when the mask ends in a literal. With mask 0%,
    // text 1 and a typed 2, the percent sign is inserted, the Fits test is skipped, and the length
    // test refuses three characters against a limit of two.
    if (caret < m_maskTemplate.size() && m_maskTemplate[caret] != QChar(LiteralMarker) &&
        !Fits(m_maskTemplate[caret], c))
        return 0;
    t.insert(caret, ch);
    caret += static_cast<int>(ch.size());
    // The edit holds at most as many characters as the mask has.
    if (t.size() > LengthLimit())
        return 0;
    *newText = t;
    *newCaret = caret;
    return 1;
}

// Repeats AcceptChar's search for the position so that both judge the same mask character; a
// change to one needs the same change in the other.
QString CGridMask::RefusalText(const QString& text, int selStart, int selEnd, char32_t c) const
{
    if (!m_active || IsControl(c))
        return QString();
    QString t = text;
    const int caret = TypingPosition(&t, selStart, selEnd);
    if (caret < 0 || caret >= m_maskTemplate.size() || m_maskTemplate[caret] == QChar(LiteralMarker) ||
        Fits(m_maskTemplate[caret], c))
        return QString();
    // A key that is silently dropped reads as a broken keyboard ("Drück" became
    // "Drck"): name the character and what the field takes.
    const QString letters = QString::fromUtf8("Buchstaben A-Z und a-z (ohne Umlaute und \xc3\x9f)");
    QString allowed;
    switch (m_maskTemplate[caret].unicode()) {
    case '0':
        allowed = QStringLiteral("Ziffern 0-9");
        break;
    case '9':
        allowed = QStringLiteral("Ziffern 0-9 und Leerzeichen");
        break;
    case '#':
        allowed = QStringLiteral("Ziffern 0-9, Leerzeichen, \"+\" und \"-\"");
        break;
    case 'L':
        allowed = letters;
        break;
    case '?':
        allowed = letters + QStringLiteral(" und Leerzeichen");
        break;
    case 'A':
        allowed = letters + QStringLiteral(" und Ziffern 0-9");
        break;
    case 'a':
        allowed = letters + QStringLiteral(", Ziffern 0-9 und Leerzeichen");
        break;
    // Reached for & and C, which refuse nothing but control characters, and those were sent back
    // at the top.
    default:
        return QString();
    }
    return QString::fromUtf8("Ung\xc3\xbcltiges Zeichen \"%1\". Erlaubt sind hier %2.")
        .arg(QString::fromUcs4(&c, 1), allowed);
}

// Walks the template and takes the source characters in order. With mask 00-00, 1234 becomes
// 12-34, and 12-34 stays as it is: the hyphen comes from the template, and the one in the source
// is skipped because it does not fit a digit.
QString CGridMask::Conform(const QString& text) const
{
    if (!m_active)
        return text;
    QString out;
    qsizetype ti = 0;
    const std::u32string src = text.toStdU32String();
    for (qsizetype i = 0; i < m_maskTemplate.size(); ++i) {
        // The walk stops once the source is used up, so 12 under 00-00 stays 12 and gets no
        // trailing hyphen.
        if (ti >= static_cast<qsizetype>(src.size()))
            break;
        if (m_maskTemplate[i] == QChar(LiteralMarker)) {
            out += m_literalTemplate[i];
            continue;
        }
        while (ti < static_cast<qsizetype>(src.size()) && !Fits(m_maskTemplate[i], src[static_cast<size_t>(ti)]))
            ++ti;
        if (ti >= static_cast<qsizetype>(src.size()))
            break;
        const char32_t c = src[static_cast<size_t>(ti++)];
        out += QString::fromUcs4(&c, 1);
    }
    return out;
}

// ---- CGridEditBase ------------------------------------------------------------------------

void CGridEditBase::BeginRun()
{
    m_cancelled = 0;
    m_moveNext = 0;
    SetRunReadOnly(m_grid != nullptr && m_grid->GetEditCell()->GetReadOnly());
}

// Can be reached twice for one end of the edit: by a move key and again by a focus loss during
// FinishCellEdit. m_ending and the test for the active edit make the extra call return 1 without
// handing over the text a second time.
int CGridEditBase::EndRun()
{
    CCellGrid* grid = m_grid;
    if (m_ending || grid == nullptr || !grid->IsEditing() || grid->GetActiveEdit() != EditWidget())
        return 1;
    m_ending = 1;
    // A run in which no key changed the text stores nothing: the text shown may
    // differ from the cell only because the mask conformed it.
    const int cancelled = (m_cancelled || !TextChangedByKeys()) ? 1 : 0;
    // Noted before FinishCellEdit, so that a refusal returns to the cell this run belongs to,
    // whatever the call does to the grid's position.
    const int32_t col = grid->GetEditColumn(), row = grid->GetEditRow();
    const int r = grid->FinishCellEdit(EditText(), cancelled, m_moveNext, m_nextCol, m_nextRow);
    m_ending = 0;
    if (r == 0) {
        // The run goes on after a refusal, so the cancel or move of the failed attempt must not
        // carry over to the next one.
        m_cancelled = 0;
        m_moveNext = 0;
        grid->MoveToCell(col, row);
        // Take the focus back after the event that moved it away has run, so the
        // press that caused it does not click the control it landed on.
        QWidget* w = EditWidget();
        // The edit is the timer's context object, so Qt drops the call if the widget is destroyed
        // first. The visibility test covers an edit that was hidden in the meantime.
        QTimer::singleShot(0, w, [w]() {
            if (w->isVisible())
                w->setFocus(Qt::OtherFocusReason);
        });
    }
    return r;
}

// Works out the next cell from the edited one without a range check: Shift+Tab in column 0 asks
// for column -1. A move key returns true even when the grid refuses the text, so the text widget
// does not act on it as well.
bool CGridEditBase::HandleMoveKey(QKeyEvent* event)
{
    if (m_grid == nullptr)
        return false;
    const int32_t col = m_grid->GetEditColumn(), row = m_grid->GetEditRow();
    const bool shift = (event->modifiers() & Qt::ShiftModifier) != 0;
    switch (event->key()) {
    case Qt::Key_Tab:
        m_nextCol = shift ? col - 1 : col + 1;
        m_nextRow = row;
        break;
    case Qt::Key_Backtab:
        m_nextCol = col - 1;
        m_nextRow = row;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
        m_nextCol = col;
        m_nextRow = row + 1;
        break;
    case Qt::Key_Up:
        m_nextCol = col;
        m_nextRow = row - 1;
        break;
    case Qt::Key_Escape:
        m_cancelled = 1;
        m_moveNext = 0;
        EndRun();
        return true;
    default:
        return false;
    }
    m_moveNext = 1;
    EndRun();
    return true;
}

// The key goes by pointer so that a handler can put another character in its place, and the grid
// sees what the data source left. The last test looks at the result, so a replacement by Tab,
// Enter or Esc is not typed either. Without a grid the key passes unasked.
bool CGridEditBase::AskEditKey(uint32_t* key, bool askDataSource)
{
    if (m_grid == nullptr)
        return true;
    const int32_t col = m_grid->GetCurrentColumn(), row = m_grid->GetCurrentRow();
    if (askDataSource && m_grid->GetSheet()->dataSource->OnEditKey(col, row, EditWidget(), key) == 0)
        return false;
    if (!m_grid->OnEditKey(col, row, EditWidget(), key))
        return false;
    return *key != '\t' && *key != '\r' && *key != 0x1B;
}

bool CGridEditBase::IsTabPress(QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    return key == Qt::Key_Tab || key == Qt::Key_Backtab;
}

bool CGridEditBase::IsWindowKey(QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Plain and shifted keys are typing and are not looked up among the window's shortcuts; a
    // function key, or a key with Ctrl, Alt or Meta, can be a command.
    const bool function = key->key() >= Qt::Key_F1 && key->key() <= Qt::Key_F35;
    if (!function && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    for (const QKeySequence::StandardKey own : {QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste,
                                                QKeySequence::Undo, QKeySequence::Redo, QKeySequence::SelectAll})
        if (key->matches(own))
            return false;
    return platform::WindowShortcutFor(EditWidget()->window(), key->keyCombination()) != nullptr;
}

bool CGridEditBase::TypeKeyText(QKeyEvent* event)
{
    const QString text = event->text();
    if (text.isEmpty() || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    for (char32_t c : text.toUcs4()) {
        if (!CGridMask::IsControl(c))
            TypeChar(c);
    }
    return true;
}

void CGridEditBase::HandleFocusOut(Qt::FocusReason reason)
{
    // A context menu or a message box of an owner's handler takes the focus for
    // a moment only; neither ends the edit.
    if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason || m_grid == nullptr)
        return;
    if (!m_grid->IsEditing() || m_grid->GetActiveEdit() != EditWidget())
        return;
    // Qt has already set the new focus widget when the focus-out event arrives, so it can be
    // compared here. Focus that stays on the grid or inside it leaves the run to be stored; focus
    // elsewhere, or nowhere, cancels it.
    if (m_grid->GetSheet()->cancelEditOnLeave) {
        QWidget* to = QApplication::focusWidget();
        if (to == nullptr || !(to == m_grid || m_grid->isAncestorOf(to)))
            m_cancelled = 1;
    }
    EndRun();
}

// ---- CGridInCellEdit ---------------------------------------------------------------------

CGridInCellEdit::CGridInCellEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    setObjectName(QString::number(CCellGrid::IdInCellEdit));
    setFocusPolicy(Qt::ClickFocus);
    // A dropped text would be inserted by Qt without passing TypeChar and the owner's key filter.
    setAcceptDrops(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(false);
    document()->setDocumentMargin(1);
    connect(this, &QPlainTextEdit::textChanged, this, [this]() { AutoSize(); });
}

void CGridInCellEdit::SetEditText(const QString& text)
{
    setPlainText(text);
}

void CGridInCellEdit::BeginRun()
{
    CGridEditBase::BeginRun();
    // Growing is settled at the start of the run: a cell type that cannot take overflow for this
    // cell clears the flag, and AutoSize then returns at once until the next run.
    m_autoSizeActive = m_autoSize;
    if (m_grid != nullptr) {
        const CGridCell* cell = m_grid->GetEditCell();
        if (!m_grid->GetCellTypeById(cell->GetCellType())->CanTakeOverflow(cell))
            m_autoSizeActive = 0;
    }
    m_startHeight = m_curHeight = height() + 4;
    AutoSize();
    selectAll();
    ensureCursorVisible();
}

void CGridInCellEdit::AutoSize()
{
    if (!m_autoSizeActive || m_inAutoSize || m_grid == nullptr || !m_grid->GetSheet()->textOverflow ||
        parentWidget() == nullptr)
        return;
    m_inAutoSize = 1;
    const QRect W = geometry();
    const QRect C = parentWidget()->rect();
    const QFontMetrics fm(font());
    const QString measure = toPlainText() + QStringLiteral(" X X");
    QRect R = fm.boundingRect(QRect(W.left() + 2, W.top(), std::max(1, C.right() + 1 - (W.left() + 2)), 10000),
                              Qt::TextWordWrap, measure);
    R.moveTo(W.left(), W.top());
    R.setBottom(std::min(R.bottom(), C.bottom() - 1));
    // A wider edit ends on a cell boundary, not in the middle of a cell. With cell.right 200 and a
    // parent 180 wide, the smaller value, 180, minus 1 gives the inclusive right edge 179.
    if (R.width() > W.width()) {
        int32_t col = -1, row = -1;
        GridRect cell;
        if (parentWidget() == m_grid->GetCellArea() &&
            m_grid->CellFromPoint(R.right() + 1, R.top() + 1, &col, &row, &cell) == 0) {
            R.setRight(std::min(cell.right, static_cast<int32_t>(C.right() + 1)) - 1);
        } else {
            R.setRight(C.right());
        }
    }
    // The current size is the lower bound, so the edit grows during a run but does not shrink when
    // text is deleted.
    R.setWidth(std::max(R.width(), W.width()));
    R.setHeight(std::max(R.height(), W.height()));
    if (R != W) {
        setGeometry(R);
        m_curHeight = R.height();
    }
    m_inAutoSize = 0;
}

bool CGridInCellEdit::event(QEvent* event)
{
    // Tab is caught ahead of the base class, whose event handling could use it to change the
    // focus; keyPressEvent then ends the run through HandleMoveKey.
    if (IsTabPress(event)) {
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
    }
    // Not overridden: the window's shortcut takes the key ("Strg+U" would
    // otherwise empty the text here).
    if (event->type() == QEvent::ShortcutOverride && IsWindowKey(event)) {
        event->ignore();
        return true;
    }
    return QPlainTextEdit::event(event);
}

void CGridInCellEdit::keyPressEvent(QKeyEvent* event)
{
    // A window key no shortcut took (its window not active) edits nothing.
    if (IsWindowKey(event))
        return;
    if (HandleMoveKey(event))
        return;
    // Backspace is taken ahead of TypeKeyText, which drops control characters. The owner sees it
    // as 8 and can veto it; the deletion itself is left to the widget, so a replacement key is not
    // used.
    if (event->key() == Qt::Key_Backspace) {
        uint32_t key = 8;
        if (AskEditKey(&key, true))
            QPlainTextEdit::keyPressEvent(event);
        return;
    }
    if (!TypeKeyText(event))
        QPlainTextEdit::keyPressEvent(event);
}

void CGridInCellEdit::TypeChar(uint32_t c)
{
    if (isReadOnly())
        return;
    uint32_t key = c;
    if (!AskEditKey(&key, true))
        return;
    const char32_t k = key;
    insertPlainText(QString::fromUcs4(&k, 1));
}

void CGridInCellEdit::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    HandleFocusOut(event->reason());
}

// ---- CGridMaskedEdit ---------------------------------------------------------------------

CGridMaskedEdit::CGridMaskedEdit(QWidget* parent) : QLineEdit(parent)
{
    setObjectName(QString::number(CCellGrid::IdMaskedEdit));
    setFocusPolicy(Qt::ClickFocus);
    setAcceptDrops(false);
    setDragEnabled(false);
    setFrame(false);
    // textEdited is emitted for edits by the user and not for setText, so filling or conforming
    // the edit leaves the flag alone. AcceptChar writes with setText and has to set the flag
    // itself.
    connect(this, &QLineEdit::textEdited, this, [this]() { m_keyChanged = true; });
}

void CGridMaskedEdit::SetEditText(const QString& text)
{
    m_reentry = 1;
    setText(text);
    m_reentry = 0;
}

int CGridMaskedEdit::SetMask(const QString* mask)
{
    m_model.SetMask(mask);
    Reformat();
    return 0;
}

int CGridMaskedEdit::ConformText(QString* text) const
{
    if (text == nullptr || !m_model.IsActive())
        return 1;
    *text = m_model.Conform(*text);
    return 0;
}

void CGridMaskedEdit::Reformat()
{
    if (!m_model.IsActive() || m_reentry || text().isEmpty())
        return;
    // setText drops the selection and moves the cursor to the end, so both are noted first.
    // selectionStart is -1 when nothing is selected.
    const int start = selectionStart(), length = selectedText().size(), cursor = cursorPosition();
    m_reentry = 1;
    setText(m_model.Conform(text()));
    m_reentry = 0;
    if (start >= 0) {
        setSelection(start, length);
    } else {
        setCursorPosition(std::min(cursor, static_cast<int>(text().size())));
    }
}

void CGridMaskedEdit::BeginRun()
{
    CGridEditBase::BeginRun();
    // Conforming the text to the mask below does not set this flag again. A run that is opened and
    // left without a change therefore counts as cancelled in EndRun, and the conformed text is not
    // stored.
    m_keyChanged = false;
    if (m_grid != nullptr)
        SetMask(m_grid->GetEditCell()->GetMask());
    selectAll();
}

int CGridMaskedEdit::AcceptChar(uint32_t* key)
{
    if (isReadOnly())
        return 0;
    int a = cursorPosition(), b = a;
    if (hasSelectedText()) {
        a = selectionStart();
        b = a + static_cast<int>(selectedText().size());
    }
    QString next;
    int caret = 0;
    // The mask is asked first and the owner second; a refused key changes nothing.
    if (!m_model.AcceptChar(text(), a, b, *key, &next, &caret)) {
        m_lastRefusal = m_model.RefusalText(text(), a, b, *key);
        if (!m_lastRefusal.isEmpty())
            QToolTip::showText(mapToGlobal(QPoint(0, height())), m_lastRefusal, this);
        return 0;
    }
    const uint32_t before = *key;
    if (!AskEditKey(key, false))
        return 0;
    // The owner may have replaced the key, and then next and caret belong to the old character. If
    // a typed a comes back as A, the second call checks A and builds the text with it.
    if (*key != before && !m_model.AcceptChar(text(), a, b, *key, &next, &caret))
        return 0;
    m_reentry = 1;
    setText(next);
    setCursorPosition(caret);
    m_reentry = 0;
    m_keyChanged = true;
    return 1;
}

void CGridMaskedEdit::TypeChar(uint32_t c)
{
    uint32_t key = c;
    AcceptChar(&key);
}

bool CGridMaskedEdit::event(QEvent* event)
{
    if (IsTabPress(event)) {
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
    }
    // Not overridden: the window's shortcut takes the key ("Strg+U" would
    // otherwise empty the text here).
    if (event->type() == QEvent::ShortcutOverride && IsWindowKey(event)) {
        event->ignore();
        return true;
    }
    return QLineEdit::event(event);
}

void CGridMaskedEdit::keyPressEvent(QKeyEvent* event)
{
    // A window key no shortcut took (its window not active) edits nothing.
    if (IsWindowKey(event))
        return;
    if (HandleMoveKey(event))
        return;
    if (event->key() == Qt::Key_Backspace) {
        uint32_t key = 8;
        // The masked edit asks the grid's OnEditKey but not the data source's, here as in
        // AcceptChar.
        if (!isReadOnly() && AskEditKey(&key, false))
            QLineEdit::keyPressEvent(event);
        return;
    }
    if (!TypeKeyText(event))
        QLineEdit::keyPressEvent(event);
}

void CGridMaskedEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    HandleFocusOut(event->reason());
}

// The middle-button paste of X11 would pass the text by the mask and by OnEditKey.
void CGridInCellEdit::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::MiddleButton)
        return;
    QPlainTextEdit::mouseReleaseEvent(event);
}

void CGridMaskedEdit::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::MiddleButton)
        return;
    QLineEdit::mouseReleaseEvent(event);
}
