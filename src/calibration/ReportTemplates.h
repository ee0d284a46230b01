#pragma once
// Where the calibration reports' templates ("Universal.html", "PT100.html" ...)
// are read from: a folder set from the program settings; by default the
// "reports" folder beside the program (the build puts ours there), else the
// working directory.
#include <string>

void SetReportTemplateFolder(const std::string& folder);
std::string ReportTemplateFolder();
// Folder and name joined.
std::string ReportTemplatePath(const std::string& name);
