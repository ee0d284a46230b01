#pragma once
// The frame's "Messstellenplan": runs the import dialog. After a complete
// apply every module is checked on the bus, the document is marked modified
// and, after a converted plan, the user may have every CAN identifier
// numbered afresh (`renumberAll`).
#include <functional>

class QWidget;

void OnImportMeasurementPlan(QWidget* parent, const std::function<void()>& renumberAll);
