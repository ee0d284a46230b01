/*
 * Turns a string id into its text, unknown ids into an empty string.
 */
#include "app/AppStrings.h"

std::string AppLocalString(uint32_t id)
{
    switch (id) {
    case IDS_SAVE_CHANGES:
        return "\xC4nderungen in %s speichern?";
    case IDS_APP_TITLE:
        return "Morvalink";
    default:
        return {};
    }
}
