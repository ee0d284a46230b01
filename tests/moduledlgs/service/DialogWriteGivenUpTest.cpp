// "Einstellungen schreiben" of a module dialog on a module that keeps its
// write flag set, in fake time, with "Abbrechen" pressed while the window
// names the wait: the user learns that the write was cancelled and what that
// leaves (no code of the bus layer), and the record does not claim to hold
// what the module holds.
#include "SimBus.h"
#include "model/ModuleName.h"
#include "moduledlgs/ModuleDlg.h"
#include "moduledlgs/ModuleDlgViewTest.h"
#include "moduledlgs/service/WindowProbe.h"

namespace {

using moduledlgs_test::ModuleDlgViewTest;
using moduledlgs_test::WindowProbe;

class DialogWriteGivenUp : public ModuleDlgViewTest {
protected:
    QString SourceFile() const override { return TestDataQ("/moduledlgs/demo.vdr"); }
};

TEST_F(DialogWriteGivenUp, AbbrechenSaysTheWriteWasCancelledAndLeavesTheRecordUnconfirmed)
{
    ASSERT_EQ(sim::SimBus::Instance().ApplyFault("stuck-write-flag:12"), "");
    Select(12);
    ASSERT_TRUE(Analog().IsInSync());
    WindowProbe window;
    window.pressAfterS = 2;
    int inSyncAfterWrite = -1;
    OpenWith([&](QDialog& d) {
        Button(d, IDC_MODDLG_WRITE)->click();
        inSyncAfterWrite = Analog().IsInSync() ? 1 : 0;
    });
    EXPECT_FALSE(window.open) << "a window still stands";
    ASSERT_TRUE(window.pressed) << "the wait was never named";
    EXPECT_LT(window.endedAtMs - window.pressedAtMs, 1000u) << "the window outlasted the press";
    const std::vector<std::string> boxes = prompts.BoxTexts();
    ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
    EXPECT_EQ(boxes.front(), "Das Schreiben wurde abgebrochen: Modul 12 (Quvena8) hat die Einstellungen nicht "
                             "vollst\xE4ndig \xFC"
                             "bernommen.");
    EXPECT_EQ(inSyncAfterWrite, 0) << "the record claims a write the module never confirmed";
}

} // namespace
