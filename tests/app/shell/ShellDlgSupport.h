#pragma once
// Shared pieces of the shell dialog tests: a configuration built in code with
// a module list whose row order differs from the array order, recorded
// prompts and scripted dialogs.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <memory>
#include <string>

#include "common/RecordingPrompts.h"
#include "common/RecordingShellServices.h"
#include "grid/CellGrid.h"
#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/Module.h"
#include "platform/PromptHooks.h"
#include "platform/ShellServices.h"

namespace shelltest {

// The control with that id, as the dialog's own code finds it.
template <class T = QWidget> T* Item(QWidget& dialog, int id)
{
    return qobject_cast<T*>(FindDialogItem(&dialog, id));
}

inline void Click(QWidget& dialog, int id)
{
    auto* button = Item<QAbstractButton>(dialog, id);
    ASSERT_NE(button, nullptr) << "no button " << id;
    button->click();
}

inline std::unique_ptr<CModule> MakeModule(const std::string& designation, int32_t serial)
{
    uint8_t ident[48] = {};
    std::memcpy(ident + 32, designation.data(), std::min<size_t>(designation.size(), 15));
    auto m = std::make_unique<CModule>(ident, sizeof ident, serial, 0, kProtocolCcp, kTransportCan, nullptr, nullptr);
    m->SetDesignation(designation);
    return m;
}

// A configuration without file and without bus, prompts recorded.
class ModelFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedGlobals = g_GlobalSettings;
        g_GlobalSettings = GlobalSettings{};
        g_GlobalSettings.activeCanHardware = 6; // no interface wanted: no hardware message
        config = std::make_unique<CConfiguration>();
        g_pConfiguration = config.get();
        prompts.Clear();
    }
    void TearDown() override
    {
        g_pConfiguration = nullptr;
        config.reset();
        g_GlobalSettings = savedGlobals;
    }

    // Appends a module whose channels each have an identifier of their own
    // (base + channel) at bit offset 0, so only what a test sets up conflicts.
    CModule& Add(const std::string& designation, int32_t serial, int32_t baseId)
    {
        auto m = MakeModule(designation, serial);
        for (int n = 0; n < CModuleChannelTable::kChannels; ++n) {
            m->ChannelTable().Channel(n).SetCanId(baseId + n);
            m->ChannelTable().Channel(n).SetBitOffset(0);
        }
        m->SetFoundOnBus(0);
        CModule& ref = *m;
        config->AddModule(std::move(m), false);
        return ref;
    }
    CModuleChannel& Ch(int module, int n) { return config->GetModule(module)->ChannelTable().Channel(n); }

    GlobalSettings savedGlobals;
    platform::RecordingPrompts prompts;
    RecordingShellServices shell;
    std::unique_ptr<CConfiguration> config;
};

} // namespace shelltest
