#pragma once
// The files outside a set-up whose content a save takes over: the further
// DBC files appended to its DBC and the DBC files of its loggers' buses.
#include <string>
#include <vector>

class CConfiguration;

// The entries (as the set-up names them, Windows-1252 text) of those files
// that lie outside `folder`, the set-up's folder: each once, in the order
// named, appended files first. A relative appended entry is read from the
// working folder, a relative bus entry from `folder`; both separators count.
std::vector<std::string> CarriedFilesOutside(const CConfiguration& configuration, const std::string& folder);
