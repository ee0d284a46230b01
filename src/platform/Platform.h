#pragma once
// Umbrella header of the Qt-free platform layer.
#include "platform/Clock.h"
#include "platform/Cp1252.h"
#include "platform/PromptHooks.h"
