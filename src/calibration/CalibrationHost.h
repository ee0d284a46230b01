#pragma once
// What a calibration sequence needs of the dialog that runs it: the cells of
// its grid, the transfer into the module record, the view's module write,
// online reading and the live values of the module under test. The dialogs
// implement it on their grids; tests implement it on the record. Qt-free.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/Clock.h"
#include "platform/Numbers.h"

class ICalibrationHost {
public:
    virtual ~ICalibrationHost() = default;
    virtual void SetGridText(int column, int row, const std::string& text) = 0;
    // Grid cells into the module record (and the grid's working copy).
    virtual void TransferGrid() = 0;
    // The owner view writes the selected module.
    virtual void WriteModule() = 0;
    // The grids fill themselves from the module record again.
    virtual void ReloadGrids() = 0;
    virtual void StartOnline(uint16_t kind, int32_t averagingCount) = 0;
    virtual void StopOnline() = 0;
    // Live value text of channel n (from 0) of the module under test.
    virtual std::string LiveValueText(int channel) = 0;
    // Live numeric value of channel n; hosts without one read the text's leading number.
    virtual double LiveValueNumber(int channel) { return platform::ParseLeadingDouble(LiveValueText(channel)); }
    // Unscaled electrical value of channel n (the second value field); 0 without one.
    virtual double LiveValueUnscaled(int channel)
    {
        (void)channel;
        return 0.0;
    }
    // A pause of the sequence (fake time in tests; the live values keep coming).
    virtual void Pause(uint32_t ms) { platform::SleepMs(ms); }
};

// What the sequence asks the operator for: the report file (empty: cancelled).
using ReportPathQuestion = std::function<std::string(const std::string& suggestedName)>;
