#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/ConfigurationAccess.h"
#include "common/RecordingPrompts.h"
#include "common/TestPaths.h"
#include "model/Module.h"
#include "platform/PromptHooks.h"

// The save's DBC export takes the pre-dividers of second-family analog modules
// from the configuration's parameter records (AC_PREDIVIDER_n).
TEST(DbcPredividerWiring, CounterSignalOfSecondFamilyAnalogModuleUsesItsPredivider)
{
    platform::RecordingPrompts prompts;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    appconfig::CreateFromFile(TestData("/config/modules.vdr"));
    CModule* vosk = nullptr;
    for (int i = 0; i < appconfig::ModuleCount(); ++i) {
        if (appconfig::Module(i)->GetDesignation() == "VOSK_Quvena4HTL_UKA")
            vosk = appconfig::Module(i);
    }
    ASSERT_NE(vosk, nullptr);
    // Channel 2 (counter type, AC_PREDIVIDER_2 = 3) as a frequency input, whose factor is divider/256.
    vosk->ChannelTable().Channel(1).SetInputMode(0);
    // Its 24 bits reach into channel 3's word, which the module writes after
    // it: channel 3 off, so that the file keeps the count.
    vosk->ChannelTable().Channel(2).SetFlags(0);
    const std::string dbcPath = (dir.path() + QStringLiteral("/out.dbc")).toStdString();
    ASSERT_NE(appconfig::ExportDbc(dbcPath), appconfig::ExportResult::Failed);
    appconfig::DestroyConfiguration();

    QFile file(QString::fromStdString(dbcPath));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray line;
    for (const QByteArray& l : file.readAll().split('\n')) {
        if (l.contains("SG_") && l.contains("_I2 "))
            line = l;
    }
    // Without the divider the factor would be a third of this: 3 / 256, as the live display reads it.
    EXPECT_TRUE(line.contains("(0.0117188,0)")) << line.toStdString();
}
