#pragma once
// The simulated modules' measurement frames go out from the event loop (modal
// dialogs run it too), so the program and its screens tool pump them alike.
// Header only: the simulation library itself stays free of Qt.
#include <QObject>
#include <QTimer>

#include "SimBus.h"
#include "SimModuleLive.h"
#include "candrv/StandIns.h"

namespace sim {

// Starts `timer` pumping the live frames when the bus is simulated; else leaves it idle.
inline void StartLiveFramePump(QTimer& timer)
{
    if (candrv::CurrentSetup().simFile.empty())
        return;
    QObject::connect(&timer, &QTimer::timeout, [] { SimBus::Instance().PumpLiveFrames(); });
    timer.start(static_cast<int>(1000 / SimModuleLive::kMaxFramesPerSecond));
}

} // namespace sim
