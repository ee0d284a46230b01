#pragma once
// The protocol log "CCP_Protokoll.log" in the working directory: replaced by
// a new file at the first line of a run (never through a link), which stays
// open for the run; one line appended per call. Callers pass Windows-1252
// text; the file holds it as UTF-8. Safe to call from the receive thread.
#include <string>

// Appends the formatted text and a line feed. Best effort: a line that
// cannot be written is lost.
void WriteCanLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Number of WriteCanLog calls since the start (or the last reset).
int CanLogCallCount();

// Tests: closes the file; the next line starts a new run (replaces the file) at `path`.
void ResetCanLog(const std::string& path = "CCP_Protokoll.log");
const std::string& CanLogPath();
