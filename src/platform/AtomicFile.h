#pragma once
// Whole-or-nothing file writes: the bytes go to a temporary file in the
// target's folder, are flushed to disk and then renamed over the target, so a
// failed save never leaves a half-written or emptied file behind.
#include <string>
#include <string_view>

namespace platform {

// Writes `bytes` as the new content of `path`. False (and the old file, if
// any, unchanged) when the temporary file cannot be created, written, flushed
// or renamed; `error` then receives the system's reason (errno text).
// A new file gets the usual permissions (0666 less the umask); a replaced file
// keeps its own. When `path` is a symbolic link the link's target is replaced.
bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error = nullptr);

} // namespace platform
