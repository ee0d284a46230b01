#pragma once
// Copying modules of the configuration (g_pConfiguration): the duplicate of
// one module and the channel settings of one module onto another.
#include <cstdint>
#include <string>

class CModule;

// Appends a copy of module `source` with a new name (empty: keep the source's)
// and serial number; a data logger takes its header, channel 0 and every
// logger list (deep copies), any other module header, channel table and XCP
// parts. The copy counts as not found on the bus and in sync. The list's row
// order is dropped. Returns the new module's index, -1 when nothing was added.
int DuplicateModule(int source, const std::string& name, int32_t serial);

// Header type text and user name, the channel records (every channel of the
// module and of its dialogs, at least 16) and the designation of `source` onto `target`; the target's live
// texts become "0" and it no longer matches its module on the bus. Returns 0.
int CopyChannelSettings(const CModule& source, CModule& target);

// 1 + index of the first module whose serial text equals `serial` exactly; 0 when none.
int FindModuleBySerialText(const std::string& serial);

// True when another module than `except` has that serial number.
bool SerialNumberInUse(int32_t serial, int except = -1);
// The first serial number after `serial` in 1..65535 (counting on from 1
// after 65535) that no module has; `serial` itself when every one is taken.
int32_t FreeSerialNumberAfter(int32_t serial);
