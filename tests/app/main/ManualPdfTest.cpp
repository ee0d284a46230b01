// "Handbuch als PDF öffnen" with the desktop's opener: its answer decides
// whether the user is told that no program shows the manual.
#include <QAbstractButton>
#include <QEventLoop>
#include <QTimer>

#include "app/AppTestSupport.h"
#include "platform/Clock.h"
#include "widgets/HelpWindow.h"

namespace {

struct OpenerCase {
    const char* label;
    const char* opener;
    // The answer comes after the answer time (the end of a viewer it ran); the
    // clock moves on before the event loop runs, so only an opener that
    // nothing waits for is told apart.
    bool answersLate;
    bool reported;
};

class ManualPdfTest : public AppTest, public ::testing::WithParamInterface<OpenerCase> {
protected:
    // Runs the event loop until every opener answered (bounded: a hung opener fails the test).
    static void WaitForOpeners()
    {
        for (int i = 0; i < 3000 && CQtAppDialogs::RunningOpeners() > 0; ++i) {
            QEventLoop loop;
            QTimer::singleShot(10, &loop, &QEventLoop::quit);
            loop.exec();
        }
    }
};

TEST_P(ManualPdfTest, ButtonReportsAManualThatNoProgramShows)
{
    const OpenerCase& c = GetParam();
    CQtAppDialogs desktop{QString::fromLatin1(c.opener)};
    SetAppDialogs(&desktop);
    WriteFile(Path("bin/Morvalink.pdf"), "%PDF-1.4\n");
    Start();
    prompts.Clear();
    platform::FakeClock clock;
    platform::ScopedClock useClock(clock);

    CHelpWindow* help = ShowHelp(QString());
    ASSERT_NE(help, nullptr);
    QAbstractButton* pdf = PdfButton(help);
    ASSERT_NE(pdf, nullptr);
    pdf->click();
    if (c.answersLate)
        clock.Advance(60000);
    WaitForOpeners();
    ASSERT_EQ(CQtAppDialogs::RunningOpeners(), 0) << c.label;
    if (c.reported) {
        ASSERT_EQ(prompts.Boxes().size(), 1u) << c.label;
        const std::string text = prompts.Boxes()[0].text;
        EXPECT_NE(text.find("Morvalink.pdf"), std::string::npos) << text;
        EXPECT_NE(text.find("kein Programm"), std::string::npos) << text;
    } else {
        EXPECT_TRUE(prompts.Boxes().empty()) << c.label;
    }
    help->close();
}

INSTANTIATE_TEST_SUITE_P(Openers, ManualPdfTest,
                         ::testing::Values(OpenerCase{"no viewer found", "false", false, true},
                                           OpenerCase{"viewer shows it", "true", false, false},
                                           OpenerCase{"no opener installed", "/nonexistent/morvalink-opener", false,
                                                      true},
                                           OpenerCase{"viewer ran and ended", "false", true, false}),
                         [](const ::testing::TestParamInfo<OpenerCase>& info) {
                             std::string n;
                             for (char ch : std::string(info.param.label))
                                 n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return n;
                         });

} // namespace
