#pragma once
// What the file layer says of a failed file operation.
#include <string>

namespace platform {

// Why a file operation failed, in German for the user (Windows-1252 text):
// "keine Schreibberechtigung", "der Datenträger ist voll", ... ; the
// system's own text with its number for reasons without a German one.
std::string FileErrorText(int err);
// The same for a file being read: a missing right is the right to read, a
// missing name the file's.
std::string ReadErrorText(int err);
// The same for acting in the folder `folder` (creating, renaming, removing
// there): a denied access names the right that is missing (to write there,
// or to pass into it), a missing or replaced folder names the folder.
std::string FolderErrorText(int err, const std::string& folder);

} // namespace platform
