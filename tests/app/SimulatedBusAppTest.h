#pragma once
// The program with its real view on a copy of a configuration whose modules
// are simulated on the virtual bus (as MORVALINK_CAN=vectorxl:sim=FILE does),
// one module selected in the list.
#include <string>

#include "AppTestSupport.h"
#include "SimBus.h"
#include "app/KonfigViewForm.h"
#include "app/TAV_KonfigDoc.h"
#include "candrv/StandIns.h"
#include "model/Configuration.h"

class SimulatedBusAppTest : public AppTest {
protected:
    // Starts on a copy of `source` and selects the module with this serial number.
    void StartOnSimulatedBus(const QString& source, int selectSerial)
    {
        CTAV_KonfigView::ParseCommandLineAgain();
        QDir().mkpath(Path("cfg"));
        ASSERT_TRUE(QFile::copy(source, Path("cfg/demo.vdr")));
        QFile::setPermissions(Path("cfg/demo.vdr"), QFile::ReadOwner | QFile::WriteOwner);
        const std::string value = "vectorxl:sim=" + Path("cfg/demo.vdr").toStdString();
        candrv::StandInSetup setup = candrv::ParseCanEnvironment(value.c_str());
        ASSERT_EQ(setup.error, "");
        candrv::SetStandInSetup(setup);
        ASSERT_EQ(sim::AttachSimulatedModulesFromEnvironment(), "");
        AppStartOptions options = Options();
        options.arguments << QStringLiteral("-i") << Path("cfg/demo.vdr");
        options.createView = [this](CTAV_KonfigApp& a) -> IKonfigView* {
            view = new CTAV_KonfigView(a);
            return view;
        };
        Start(std::move(options));
        view->Grid()->MoveToRow(view->Grid()->ModuleToRow(FindModuleBySerial(selectSerial)));
        ASSERT_EQ(view->GetSelectedModule(), FindModuleBySerial(selectSerial));
    }
    void TearDown() override
    {
        g_nStartMode = 0;
        AppTest::TearDown();
        ResetTestWorld();
    }

    CTAV_KonfigView* view = nullptr;
};
