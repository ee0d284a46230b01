/*
 * Hosts a grid in a real dialog and turns its virtual notifications into text that tests can
 * compare. GridDialog builds the dialog, attaches the grid and, unless told otherwise, waits until
 * the window is active; FillTable then gives the cells known texts and TextAt reads them back.
 * ProbeGrid logs most notifications in the order they arrive, and its refuse fields decide what it
 * answers to the grid's queries. Tests set those fields before the action and clear the log
 * between steps.
 */
#pragma once
// A dialog with a placeholder control and a grid attached to it, shown
// offscreen, for the grid tests.
#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QTest>
#include <QWidget>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "grid/CellGrid.h"
#include "grid/GridParts.h"

// Records the notifications a test looks at, in order.
class ProbeGrid : public CCellGrid {
public:
    std::vector<std::string> log;
    int initGridCalls = 0;
    int initSheetCalls = 0;
    // Nonzero makes the matching query below answer 0, which refuses the action.
    int refuseMove = 0;
    int refuseScroll = 0;
    int refuseEnd = 0;
    int refuseKey = 0; // a character refused by OnEditKey
    int typeEvents = 0;
    int32_t lastEvent = 0;
    intptr_t lastParam = 0;
    // Replaces the text chosen in a drop list; while empty, the choice stands.
    QString chosenOverride;

    void OnInitGrid() override { ++initGridCalls; }
    void OnInitSheet(int) override { ++initSheetCalls; }
    int OnQueryMoveCell(int32_t oc, int32_t orow, int32_t nc, int32_t nr) override
    {
        // Logged before the answer, so a refused move shows up too, but without the Col, Row or
        // Cell entries of a completed one.
        log.push_back("QueryMove " + std::to_string(oc) + "," + std::to_string(orow) + "->" + std::to_string(nc) + "," +
                      std::to_string(nr));
        return refuseMove ? 0 : 1;
    }
    int OnQueryScrollView(int32_t, int32_t, int32_t, int32_t) override { return refuseScroll ? 0 : 1; }
    void OnCurrentColumnChanged(int32_t o, int32_t n) override
    {
        log.push_back("Col " + std::to_string(o) + "->" + std::to_string(n));
    }
    void OnCurrentRowChanged(int32_t o, int32_t n) override
    {
        log.push_back("Row " + std::to_string(o) + "->" + std::to_string(n));
    }
    void OnCurrentCellChanged(int32_t, int32_t, int32_t, int32_t) override { log.push_back("Cell"); }
    void OnTopRowChanged(int32_t o, int32_t n) override
    {
        log.push_back("Top " + std::to_string(o) + "->" + std::to_string(n));
    }
    void OnLeftColumnChanged(int32_t o, int32_t n) override
    {
        log.push_back("Left " + std::to_string(o) + "->" + std::to_string(n));
    }
    void OnMovedPastLastRow(int32_t count, int32_t past, int32_t added) override
    {
        log.push_back("Past " + std::to_string(count) + "," + std::to_string(past) + "," + std::to_string(added));
    }
    int OnEndCellEdit(int32_t, int32_t, QWidget*, const QString& text, int cancelled) override
    {
        log.push_back("End " + text.toStdString() + (cancelled ? " cancelled" : ""));
        return refuseEnd ? 0 : 1;
    }
    int OnEditKey(int32_t, int32_t, QWidget*, uint32_t* key) override
    {
        log.push_back("Key " + std::to_string(*key));
        // refuseKey 0 refuses nothing, not even a key of value 0.
        return (refuseKey != 0 && *key == static_cast<uint32_t>(refuseKey)) ? 0 : 1;
    }
    int OnCellTypeEvent(int32_t, int32_t, int32_t, int32_t code, intptr_t param) override
    {
        ++typeEvents;
        lastEvent = code;
        // For EvListChosen this is the address of a QString and not a number, so tests should
        // compare it only after other events.
        lastParam = param;
        log.push_back("Event " + std::to_string(code));
        // Only for this code does `param` point to a QString. Writing through it changes the text
        // the grid goes on to store.
        if (code == EvListChosen && !chosenOverride.isEmpty())
            *reinterpret_cast<QString*>(param) = chosenOverride;
        return 1;
    }
    void OnGridChar(uint32_t* key, int handled) override
    {
        // Printable characters that nothing else used start an edit; control characters below 32,
        // such as Return, do not.
        if (!handled && *key >= 32)
            BeginEditWithKey(*key);
    }
    void Clear() { log.clear(); }
    // Compares whole entries, so "Event 10" does not find "Event 103".
    bool Has(const std::string& s) const
    {
        for (const auto& l : log) {
            if (l == s)
                return true;
        }
        return false;
    }
};

// A dialog holding one placeholder (id 1000) that the grid, built from
// `args`, takes over.
template <class Grid = ProbeGrid> struct GridDialog {
    std::unique_ptr<QWidget> dialog;
    Grid* grid = nullptr;

    // Further arguments go to the grid's constructor; passing any means giving width, height and
    // show as well.
    template <class... Args> explicit GridDialog(int width = 400, int height = 300, bool show = true, Args&&... args)
    {
        dialog = std::make_unique<QWidget>();
        // The placeholder sits at 10,10, so the extra 20 pixels leave a margin of 10 on each side.
        dialog->resize(width + 20, height + 20);
        auto* placeholder = new QFrame(dialog.get());
        // The id under which AttachToDialogItem finds the placeholder.
        placeholder->setProperty("controlId", 1000);
        placeholder->setGeometry(10, 10, width, height);
        grid = new Grid(std::forward<Args>(args)...);
        grid->AttachToDialogItem(dialog.get(), 1000);
        if (show) {
            dialog->show();
            (void)QTest::qWaitForWindowExposed(dialog.get());
            // Qt gives a widget the keyboard focus only in an active window, so key tests depend
            // on this and the wait after it.
            dialog->activateWindow();
            (void)QTest::qWaitForWindowActive(dialog.get());
        }
    }
    // Destroys only the dialog; `grid` is a plain pointer and must not be used afterwards.
    ~GridDialog() { dialog.reset(); }
    CGridCellArea* Cells() const { return grid->GetCellArea(); }
};

// Fills an n x m table with "c,r" texts.
inline void FillTable(CCellGrid* g, int32_t cols, int32_t rows)
{
    // The counts come first, so that the cells exist when their texts are set.
    g->SetColumnCount(cols);
    g->SetRowCount(rows);
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < cols; ++c)
            g->SetCellText(c, r, QStringLiteral("%1,%2").arg(c).arg(r));
    }
}

// Gives an empty string when the grid writes nothing into `t`.
inline QString TextAt(CCellGrid* g, int32_t c, int32_t r)
{
    QString t;
    g->GetCellText(c, r, &t);
    return t;
}
