#pragma once
// The edits the grid moves over a cell: the in-cell edit (grows while the user
// types) and the masked edit (forces the text into an input mask). Both share
// CGridEditBase: Tab, Enter, Esc, Up and Down end the edit with a move to the
// next cell, and losing the focus hands the text to CCellGrid::FinishCellEdit.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>
#include <cstdint>

class CCellGrid;
class QKeyEvent;

// An input mask: which character each text position takes. Letters and digits
// are ASCII only (an umlaut is no letter for a mask); "&" and "C" take any
// printable character, non-ASCII included.
class CGridMask {
public:
    static constexpr char16_t LiteralMarker = 8;

    // Empty or null switches masking off.
    void SetMask(const QString* mask);
    bool IsActive() const { return m_active; }
    const QString& Mask() const { return m_mask; }
    // The text-length limit: the mask's length in characters, backslashes included.
    int LengthLimit() const { return static_cast<int>(m_mask.size()); }
    const QString& MaskTemplate() const { return m_maskTemplate; }
    const QString& LiteralTemplate() const { return m_literalTemplate; }

    static bool Fits(QChar maskChar, char32_t c);
    static bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

    // Typing `c` over the selection selStart..selEnd of `text`: 1 with the new
    // text and caret, 0 when the mask refuses it (text and caret then untouched).
    int AcceptChar(const QString& text, int selStart, int selEnd, char32_t c, QString* newText, int* newCaret) const;
    // Why AcceptChar refuses `c` there, in the user's words; empty where it
    // fits or the text is full (a full field needs no word).
    QString RefusalText(const QString& text, int selStart, int selEnd, char32_t c) const;
    // The text forced into the mask: literals inserted, unfitting characters dropped.
    QString Conform(const QString& text) const;

private:
    // The text with the selection removed and the caret where `c` would land
    // (past a literal the edit types itself); -1 past the mask's end.
    int TypingPosition(QString* text, int selStart, int selEnd) const;

    bool m_active = false;
    QString m_mask;
    QString m_maskTemplate;
    QString m_literalTemplate;
};

class CGridEditBase {
public:
    virtual ~CGridEditBase() = default;

    void SetGrid(CCellGrid* grid) { m_grid = grid; }
    CCellGrid* GetGrid() const { return m_grid; }
    virtual QWidget* EditWidget() = 0;
    virtual QString EditText() const = 0;
    virtual void SetEditText(const QString& text) = 0;
    // Set-up when an edit run starts (what the focus gain does on Windows).
    virtual void BeginRun();
    // A character typed into the edit, through every filter (BeginEditWithKey).
    virtual void TypeChar(uint32_t c) = 0;
    // Ends the run as the focus loss does: FinishCellEdit with the edit's text.
    // 1 closed or moved on, 0 refused (the edit stays open).
    int EndRun();

    int32_t m_nextCol = 0;
    int32_t m_nextRow = 0;
    int m_cancelled = 0;
    int m_moveNext = 0;

protected:
    // Tab, Backtab, Enter, Up, Down, Esc; true when the key ended the run.
    bool HandleMoveKey(QKeyEvent* event);
    // The data source's and then the grid's OnEditKey; true to pass the key.
    bool AskEditKey(uint32_t* key, bool askDataSource);
    // Tab and Backtab reach keyPressEvent instead of moving the dialog's focus.
    static bool IsTabPress(QEvent* event);
    // A key press or shortcut override of a key the edit's window binds to a
    // command ("Strg+S", "Strg+U" of the main menu): the window's, not the
    // edit's, so the command runs and the text stays. The text editing keys
    // (copy, cut, paste, undo, redo, select all) stay the edit's.
    bool IsWindowKey(QEvent* event);
    // Printable text of a key goes through TypeChar; true when it did.
    bool TypeKeyText(QKeyEvent* event);
    void HandleFocusOut(Qt::FocusReason reason);
    virtual void SetRunReadOnly(bool on) = 0;
    virtual bool TextChangedByKeys() const { return true; }

    CCellGrid* m_grid = nullptr;
    int m_ending = 0;
};

class CGridInCellEdit : public QPlainTextEdit, public CGridEditBase {
public:
    explicit CGridInCellEdit(QWidget* parent = nullptr);

    QWidget* EditWidget() override { return this; }
    QString EditText() const override { return toPlainText(); }
    void SetEditText(const QString& text) override;
    void BeginRun() override;
    void TypeChar(uint32_t c) override;
    void AutoSize();

    int m_autoSize = 1;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void SetRunReadOnly(bool on) override { setReadOnly(on); }

private:
    int m_autoSizeActive = 0;
    int m_startHeight = 0;
    int m_curHeight = 0;
    int m_inAutoSize = 0;
};

class CGridMaskedEdit : public QLineEdit, public CGridEditBase {
public:
    explicit CGridMaskedEdit(QWidget* parent = nullptr);

    QWidget* EditWidget() override { return this; }
    QString EditText() const override { return text(); }
    void SetEditText(const QString& text) override;
    void BeginRun() override;
    void TypeChar(uint32_t c) override;

    int SetMask(const QString* mask);
    // 1 accept, 0 reject (see CGridMask::AcceptChar); on accept the edit's
    // text already holds the character.
    int AcceptChar(uint32_t* key);
    int ConformText(QString* text) const;
    void Reformat();
    const CGridMask& MaskModel() const { return m_model; }
    // What the last refused key was told (shown as a tip at the edit).
    const QString& LastRefusal() const { return m_lastRefusal; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void SetRunReadOnly(bool on) override { setReadOnly(on); }
    bool TextChangedByKeys() const override { return m_keyChanged; }

private:
    int m_reentry = 0;
    bool m_keyChanged = false;
    CGridMask m_model;
    QString m_lastRefusal;
};
