#pragma once
// Whole-or-nothing file writes: the bytes go to a temporary file in the
// target's folder, are flushed to disk and then renamed over the target, so a
// failed save never leaves a half-written or emptied file behind.
#include <string>
#include <string_view>

namespace platform {

enum class FileAccess {
    Usual,    // a new file gets 0666 less the umask; a replaced file keeps its own mode
    OwnerOnly // always 0600: the file holds a secret in clear
};

// Writes `bytes` as the new content of `path`. False (and the old file, if
// any, unchanged) when the temporary file cannot be created, written, flushed
// or renamed; `error` then receives the reason in German (Windows-1252 text,
// FileErrorText, naming the folder where that is what is missing).
// When `path` is a symbolic link the file it finally points at is written,
// also when that does not exist yet; the link itself stays. Temporary
// files that an earlier, interrupted save of the same file left beside it
// are removed after the write.
bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error = nullptr,
                     FileAccess access = FileAccess::Usual);

// Why a file operation failed, in German for the user (Windows-1252 text):
// "keine Schreibberechtigung", "der Datenträger ist voll", ... ; the
// system's own text with its number for reasons without a German one.
std::string FileErrorText(int err);

// Tests: every WriteFileAtomic of a path ending in `pathEnd` (any path when
// empty) fails with `err` when it writes its bytes, as a full disk (ENOSPC) or
// a read-only file system (EROFS) would; 0 ends it.
void SetFileWriteFaultForTests(int err, const std::string& pathEnd = {});

// The name pattern of this file's temporaries: target + kTempMarker + six characters.
inline constexpr std::string_view kTempMarker = ".~tmp";

} // namespace platform
