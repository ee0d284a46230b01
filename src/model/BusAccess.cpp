/*
 * Keeps one program-wide back-end control record, empty until SetCanBackendControl replaces it as
 * a whole.
 */
#include "model/BusAccess.h"

namespace {

CanBackendControl& Control()
{
    static CanBackendControl control;
    return control;
}

} // namespace

void SetCanBackendControl(CanBackendControl control)
{
    Control() = std::move(control);
}

const CanBackendControl& GetCanBackendControl()
{
    return Control();
}
