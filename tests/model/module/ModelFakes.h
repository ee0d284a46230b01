/*
 * Answers bus and object calls from memory: a test sets results and data through public members,
 * runs the model code, and then reads back the recorded calls and stored values. The fixture ties
 * this together by installing a bus factory before it makes the configuration, then attaching the
 * object fake and publishing the configuration globally. The configuration side owns the bus fake,
 * and the fixture keeps only a plain pointer to it. Teardown undoes the global state so that the
 * next test starts clean.
 */
#pragma once
// Fakes of the bus facade and the second-family objects, and a fixture that
// makes a configuration with them (no CAN hardware; prompts recorded).
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bus/ModuleBus.h"
#include "common/RecordingPrompts.h"
#include "common/RecordingShellServices.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "model/VoskObjects.h"
#include "platform/PromptHooks.h"
#include "platform/ShellServices.h"

namespace testutil {

class FakeModuleBus : public CModuleBus {
public:
    struct Call {
        const char* what;
        int index;
    };
    // The version is written even when firmwareResult is set to a failure, so a caller that
    // ignores the result still sees it.
    int GetFirmwareVersion(int index, uint32_t& version, uint32_t) override
    {
        calls.push_back({"GetFirmwareVersion", index});
        version = firmwareVersion;
        return firmwareResult;
    }
    // The address is only remembered; copying starts at memory[0] whatever it is. With 8 bytes in
    // memory and a length of 12, the last 4 destination bytes stay as they were, and a result
    // other than 1 copies nothing.
    int ReadMemory(int index, uint32_t address, uint8_t, uint32_t length, uint8_t* destination, uint32_t) override
    {
        calls.push_back({"ReadMemory", index});
        lastAddress = address;
        if (memoryResult == 1) {
            for (uint32_t i = 0; i < length && i < memory.size(); ++i)
                destination[i] = memory[i];
        }
        return memoryResult;
    }
    int ConnectXcpAndMark(int index, uint32_t) override
    {
        calls.push_back({"Connect", index});
        return 1;
    }
    int DisconnectXcpAndMark(int index, uint32_t) override
    {
        calls.push_back({"Disconnect", index});
        return 1;
    }
    int DisconnectAllXcp() override { return 1; }
    int BindCanDriver() override
    {
        ++binds;
        return 1;
    }

    uint32_t firmwareVersion = 0;
    int firmwareResult = 1;
    std::vector<uint8_t> memory;
    int memoryResult = 1;
    uint32_t lastAddress = 0;
    int binds = 0;
    std::vector<Call> calls;
};

class FakeVoskObjects : public IVoskObjects {
public:
    bool HasObject(int index) const override { return objects.count(index) != 0; }
    // Creates the object on first use, after which HasObject answers true. Binding again replaces
    // the identifiers but keeps switches, options and user name.
    void Bind(int index, uint32_t m2s, bool m2sExt, uint32_t s2m, bool s2mExt, const CXcpSlaveInfo&) override
    {
        Object& o = objects[index];
        o.m2s = m2s;
        o.s2m = s2m;
        o.extended = m2sExt && s2mExt;
        ++o.binds;
    }
    int BasicInit(int index) override
    {
        log.push_back("init " + std::to_string(index));
        return initResult;
    }
    int UploadParameters(int index) override
    {
        log.push_back("upload " + std::to_string(index));
        return transferResult;
    }
    int DownloadParameters(int index) override
    {
        log.push_back("download " + std::to_string(index));
        return transferResult;
    }
    int VerifyParameters(int index) override
    {
        log.push_back("verify " + std::to_string(index));
        return verifyResult;
    }
    void ResetDefaults(int index) override { log.push_back("reset " + std::to_string(index)); }
    // Stores the name even if transferResult reports a failure, and creates the object if it was
    // not bound.
    int WriteUserName(int index, const uint8_t* name, uint32_t length) override
    {
        objects[index].userName.assign(name, name + length);
        return transferResult;
    }
    int ReadSwitches(int index, uint32_t& word) override
    {
        if (!HasObject(index) || readFails)
            return -1;
        word = objects[index].switches;
        return 0;
    }
    int WriteSwitches(int index, uint32_t word) override
    {
        // Checked before the map is indexed, because indexing would create the missing object.
        if (!HasObject(index) || writeFails)
            return -1;
        objects[index].switches = word;
        return 0;
    }
    bool GetFactoryOptions(int index, uint32_t& options) const override
    {
        auto it = objects.find(index);
        if (it == objects.end())
            return false;
        options = it->second.options;
        return true;
    }
    struct Object {
        uint32_t switches = 0;
        uint32_t options = 0;
        uint32_t m2s = 0, s2m = 0;
        bool extended = false;
        int binds = 0;
        std::vector<uint8_t> userName;
    };
    std::vector<std::string> log;
    int initResult = 0;
    int transferResult = 0;
    int verifyResult = 1;
    std::map<int, Object> objects;
    bool readFails = false;
    bool writeFails = false;
};

// A configuration without file, with the fakes installed and published as g_pConfiguration.
class ConfigurationFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before the configuration is made, so that no real bus is created for it.
        SetModuleBusFactory([this](CConfiguration&) {
            auto bus = std::make_unique<FakeModuleBus>();
            // The local variable hides the member, hence this->. The pointer is taken before
            // ownership passes to the caller.
            this->bus = bus.get();
            return bus;
        });
        config = std::make_unique<CConfiguration>();
        config->SetVoskObjects(&vosk);
        g_pConfiguration = config.get();
    }
    void TearDown() override
    {
        config.reset();
        g_pConfiguration = nullptr;
        // The factory captured this fixture and must not outlive it.
        SetModuleBusFactory(nullptr);
    }
    // Returns the last index, which is the new module's as long as AddModule appends.
    int Add(std::unique_ptr<CModule> m)
    {
        config->AddModule(std::move(m), false);
        return config->GetModuleCount() - 1;
    }

    platform::RecordingPrompts prompts;
    RecordingShellServices shell;
    FakeVoskObjects vosk;
    // Not owned; null until the factory has run.
    FakeModuleBus* bus = nullptr;
    std::unique_ptr<CConfiguration> config;
};

} // namespace testutil
