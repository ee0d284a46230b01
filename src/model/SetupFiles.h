#pragma once
// The files a set-up reads whose content a save takes over: the further DBC
// files appended to its DBC and the DBC files of its loggers' buses.
#include <string>
#include <vector>

class CConfiguration;

// The entries (as the set-up names them, Windows-1252 text) of those files
// that lie outside `folder`, the set-up's folder: each once, in the order
// named, appended files first. A relative appended entry is read from the
// working folder, a relative bus entry from `folder`; both separators count.
std::vector<std::string> CarriedFilesOutside(const CConfiguration& configuration, const std::string& folder);

// A file the set-up reads that a save would write over: `entry` as the
// set-up names it, `output` the file the save writes there (as given).
// `module` is the index of the data logger whose bus `bus` (1..12) lists
// it, or -1 for the list of further DBC files appended to the DBC file.
struct InputWrittenOver {
    std::string entry;
    std::string output;
    int module = -1;
    int bus = 0;
};

// File names to try for a list entry (a DBC file of a logger's bus or of the
// appended list): entries are Windows-1252 text like every model text, file
// names here UTF-8, and entries written on Windows may use "\\" as separator.
// The readers and the save's look at its inputs try the same names.
std::vector<std::string> ListedFileNames(const std::string& entry);

// Which files the set-up reads are among `outputs` (file names the save
// writes, UTF-8): the further DBC files `appended` (every spelling their
// reading tries, relative ones from the working folder) and its loggers'
// bus DBC files (relative ones from `busFolder`). Files are compared by
// what they are (device and inode, links followed as the save's writes
// follow them); a file not there yet by its resolved path, since the save
// would make it; each as the medium it lies on tells files apart (letter
// case folded where it folds it, names where its inode numbers change with
// the spelling, as FAT through FUSE). Each input once per output, appended
// files first.
std::vector<InputWrittenOver> InputsAmongOutputs(const CConfiguration& configuration,
                                                 const std::vector<std::string>& appended, const std::string& busFolder,
                                                 const std::vector<std::string>& outputs);
