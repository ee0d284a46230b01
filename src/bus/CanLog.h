#pragma once
// The protocol log "CCP_Protokoll.log" in the working directory: deleted at
// the first line of a run, then one line appended per call. Lines are
// Windows-1252 bytes. Safe to call from the receive thread.
#include <string>

// Appends the formatted text and a line feed. Best effort: a line that
// cannot be written is lost.
void WriteCanLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Number of WriteCanLog calls since the start (or the last reset).
int CanLogCallCount();

// Tests: the next line starts a new run (deletes the file) at `path`.
void ResetCanLog(const std::string& path = "CCP_Protokoll.log");
const std::string& CanLogPath();
