#pragma once
// A calibration host without widgets: grid texts go straight into the module
// record (the columns the calibrations write), the module write goes through
// the bus, and every call is logged.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bus/ModuleBus.h"
#include "calibration/CalibrationHost.h"
#include "model/Configuration.h"
#include "model/Module.h"

class RecordHost : public ICalibrationHost {
public:
    RecordHost(CModuleBus& bus, int index) : m_bus(bus), m_index(index) {}

    void SetGridText(int column, int row, const std::string& text) override
    {
        CModule* module = g_pConfiguration->GetModule(m_index);
        if (column == 9 && row < 32)
            module->ChannelTable().Channel(row).SetSensorSupply(SupplyCode(text));
        cells[{column, row}] = text;
        log.push_back("cell " + std::to_string(column) + "," + std::to_string(row) + "=" + text);
    }
    void TransferGrid() override { log.push_back("transfer"); }
    void WriteModule() override
    {
        log.push_back("write");
        writing = true;
        writes.push_back(m_bus.WriteModuleConfiguration(m_index, 0));
        writing = false;
    }
    void ReloadGrids() override { log.push_back("reload"); }
    void StartOnline(uint16_t kind, int32_t averaging) override
    {
        log.push_back("start " + std::to_string(kind) + "/" + std::to_string(averaging));
        if (onStart)
            onStart();
    }
    void StopOnline() override { log.push_back("stop"); }
    std::string LiveValueText(int channel) override { return live ? live(channel) : std::string("0"); }

    static uint8_t SupplyCode(const std::string& text)
    {
        if (text == "AUS")
            return 0;
        return static_cast<uint8_t>(std::stoi(text) * 10);
    }

    std::string Cell(int column, int row) const
    {
        auto it = cells.find({column, row});
        return it == cells.end() ? std::string() : it->second;
    }

    std::map<std::pair<int, int>, std::string> cells;
    std::vector<std::string> log;
    std::vector<int> writes;
    bool writing = false; // the module is being written ("Einstellungen schreiben")
    std::function<std::string(int)> live;
    std::function<void()> onStart; // sees the bench as online reading starts

private:
    CModuleBus& m_bus;
    int m_index;
};
