#pragma once
// The older list of further DBC files in the registry stand-in (QSettings,
// group "Append .dbc" with "File Count" and "File 1", "File 2" ...).
#include <memory>

#include "dbc/DbcFileFrame.h"

class QSettings;

class CLegacyAppendDbcList : public dbc::ILegacyAppendDbcList {
public:
    // Works on the program's own settings.
    CLegacyAppendDbcList();
    // Works on the given settings (tests point them at a temporary folder).
    explicit CLegacyAppendDbcList(QSettings& settings);
    ~CLegacyAppendDbcList() override;

    // "File Count" comes from outside: only the "File i" values that exist
    // with i from 1 to the count are read, in the order of i.
    bool ReadEntries(std::vector<std::string>& entries) override;
    void DeleteKey() override;

private:
    std::unique_ptr<QSettings> m_own;
    QSettings& m_settings;
};

// Removes the legacy list from the program's settings (called by every New
// document after the first).
void DeleteLegacyAppendDbcKey();
