#pragma once
// vandrel.cfg: the data logger's own configuration file, written for every
// logger module ("VanDrel" exactly) on each save of the configuration.
#include <string>
#include <vector>

class CConfiguration;
class CModule;

// The whole text of one logger's vandrel.cfg (CR LF line ends, Windows-1252
// bytes as the records hold them, numbers in the C locale). A recorded signal
// that no DBC file or module entry defined (no bit length), or one defined as
// a float or double, is left out: the logger could not record it.
std::string BuildVanDrelConfig(const CModule& module);

struct VanDrelExportResult {
    // False when a logger's file could not be written anywhere (or its serial
    // text cannot name a folder): the save has failed.
    bool ok = true;
    // German text for the user: failures, and notes such as a fallback from
    // an unusable special folder or two loggers writing the same file. Empty
    // when there is nothing to say.
    std::string message;
    // Recorded signals left out of the files because no DBC file defined
    // them or their DBC file defines a float or double value (named in the
    // message too).
    std::vector<std::string> leftOut;
    // The save's batch refused a file or folder (a cut-off save's, see
    // AtomicFileBatch::KeepOffCutOffSaves): no further logger was tried,
    // and the message is the batch's.
    bool keptOff = false;
    // Some of them were left out because no DBC file defined them.
    bool undefinedLeftOut = false;
};

// Writes vandrel.cfg for every logger module of the configuration. The file
// goes to <special folder>/vandrel/<serial>/vandrel.cfg when the module's
// special folder (VAN_DREL_CONF_SPECIAL_PATH) is an existing absolute folder
// ("\" read as "/"), else to <folder of savedPath>/vandrel/<serial>/. The
// "vandrel" and serial folders are created when missing; the special folder
// itself never is. Each file is replaced atomically. Shows nothing.
VanDrelExportResult ExportVanDrelConfigs(const CConfiguration& configuration, const std::string& savedPath);

// The same, showing the result's message (if any) through the prompt hooks;
// returns the result's ok. This is the call the document's save makes after
// writing the configuration file. `dbcReport` (what reading the buses' DBC
// files found, lines ending in CR LF) goes first in the same box; when
// signals were left out, the box names `dbcFolder`, where relative DBC
// entries are looked for, and what to do.
bool ExportVanDrelConfigsAndReport(const CConfiguration& configuration, const std::string& savedPath,
                                   const std::string& dbcReport = {}, const std::string& dbcFolder = {});
