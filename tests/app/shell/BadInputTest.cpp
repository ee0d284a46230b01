// Refused entries in the shell's dialogs: the German message, the dialog
// stays open with the text kept, the configuration does not change.
#include <QLineEdit>

#include "ShellAppFixture.h"
#include "platform/StringTable.h"

namespace {

using shelltest::Click;
using shelltest::Item;

struct BadEntry {
    const char* name;
    int command;
    int control;
    const char* text;    // UTF-8
    const char* message; // start of the expected message (Windows-1252)
};

// The range message names the field it refuses.
const std::string kRange1 = "Geben Sie f\xFCr \"Seriennummer\" eine ganze Zahl zwischen 1 und 65535 ein.";
const std::string kRange0 = "Geben Sie f\xFCr \"Seriennummer\" eine ganze Zahl zwischen 0 und 65535 ein.";

class BadInput : public shelltest::ShellAppTest, public ::testing::WithParamInterface<BadEntry> {};

TEST_P(BadInput, IsRefusedWithItsMessageAndChangesNothing)
{
    const BadEntry& c = GetParam();
    StartWith("commands.vdr", false);
    view.current = 0;
    g_nIdSelectionMode = 3;
    ASSERT_TRUE(app->GetDocument()->OnSaveDocument(Path("cfg/before.vdr")));
    prompts.Clear();
    const int startValue = g_nIdStartValue;
    bool stayedOpen = false;
    QString kept;
    Script([&](QDialog& d) {
        if (c.command == ID_MODULE_NEW) {
            SetText(d, 1104, "Quvena4");
            SetText(d, 1001, "60");
        }
        SetText(d, c.control, c.text);
        Click(d, 1);
        stayedOpen = d.isVisible();
        kept = Item<QLineEdit>(d, c.control)->text();
        Click(d, 2);
    });
    Run(c.command);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(kept, QString::fromUtf8(c.text));
    const auto boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind(c.message, 0), 0u) << boxes[0];
    EXPECT_EQ(ModuleCount(), 4);
    EXPECT_EQ(g_nIdStartValue, startValue);
    ASSERT_TRUE(app->GetDocument()->OnSaveDocument(Path("cfg/after.vdr")));
    EXPECT_EQ(ReadFile(Path("cfg/after.vdr")), ReadFile(Path("cfg/before.vdr")));
}

const std::string k61427 = platform::LoadStringResource(61427);
const std::string k61240 = "Erlaubter Bereich ist 1-2030,reserviert sind 1639 und 2017";
const std::string k61236 = platform::LoadStringResource(61236);
const std::string k61334 = platform::LoadStringResource(61334);
const std::string kInUse = "Die Seriennummer 13 hat bereits ein anderes Modul";

INSTANTIATE_TEST_SUITE_P(
    Entries, BadInput,
    ::testing::Values(BadEntry{"startZero", ID_TOOLS_ID_NUMBERING, 1044, "0", k61427.c_str()},
                      BadEntry{"startNoNumber", ID_TOOLS_ID_NUMBERING, 1044, "zz", k61240.c_str()},
                      BadEntry{"startAboveLimit", ID_TOOLS_ID_NUMBERING, 1044, "2031", k61240.c_str()},
                      BadEntry{"serialZero", ID_MODULE_DUPLICATE, 1001, "0", kRange1.c_str()},
                      BadEntry{"serialTooBig", ID_MODULE_DUPLICATE, 1001, "70000", kRange1.c_str()},
                      BadEntry{"serialText", ID_MODULE_DUPLICATE, 1001, "abc", kRange1.c_str()},
                      BadEntry{"serialInUse", ID_MODULE_DUPLICATE, 1001, "13", kInUse.c_str()},
                      BadEntry{"nameLeadingDigit", ID_MODULE_DUPLICATE, 1000, "1abc", k61334.c_str()},
                      BadEntry{"nameUmlaut", ID_MODULE_DUPLICATE, 1000, "\xC3\x96l", k61236.c_str()},
                      BadEntry{"newSerialTooBig", ID_MODULE_NEW, 1001, "65536", kRange0.c_str()},
                      BadEntry{"newSerialInUse", ID_MODULE_NEW, 1001, "13", kInUse.c_str()},
                      BadEntry{"newNameBlank", ID_MODULE_NEW, 1000, "Rack 1", k61236.c_str()}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
