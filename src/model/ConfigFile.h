#pragma once
// Loading and saving of the configuration file as a whole (CConfiguration::Load
// and CConfiguration::SaveAs are implemented with it).
#include <string>

class CConfiguration;
class CModule;

// "MODUL_" + serial text + "_" + full designation, as the writer names a
// module's section (before duplicates get their suffix).
std::string ModuleSectionName(const CModule& module);

// Why the last CConfiguration::SaveAs failed (a German text for the user, or
// the system's reason); empty after a successful save.
const std::string& GetConfigurationSaveError();

// Whether the last CConfiguration::Load could read its file. A missing or
// unreadable file loads the defaults; the caller tells the user.
bool WasConfigurationFileReadable();
