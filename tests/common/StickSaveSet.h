#pragma once
// The set of one save as the tests of cut-off saves lay it out below a
// scratch folder of their own: the configuration, its DBC, a logger in the
// set-up's folder and a logger on a stick (renamed in this order).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/FaultyFileSystem.h"
#include "common/SaveSetFiles.h"
#include "common/ScratchFolder.h"
#include "platform/files/AtomicFile.h"

class StickSaveSet : public ::testing::Test {
protected:
    // `scratch`: the name of the test's scratch folder.
    explicit StickSaveSet(const std::string& scratch) : root(scratch) {}

    // Makes the folders of the set below the root and names its files.
    void MakeSetFolders()
    {
        std::filesystem::create_directories(set() / "vandrel" / "4711");
        std::filesystem::create_directories(stick() / "vandrel" / "4712");
        files = {P("anlage.vdr"), P("anlage.dbc"), P("vandrel/4711/vandrel.cfg"),
                 (stick() / "vandrel" / "4712" / "vandrel.cfg").string()};
    }

    std::filesystem::path set() const { return root / "set"; }
    std::filesystem::path stick() const { return root / "stick"; }
    std::string P(const std::string& name) const { return (set() / name).string(); }
    std::string Journal() const { return P("anlage.vdr") + std::string(platform::kJournalMarker); }
    std::function<platform::SaveSetNames()> Names() const
    {
        return [this] {
            platform::SaveSetNames names = LoggerSetNames(set().string());
            names.folders.push_back(stick().string());
            return names;
        };
    }
    // Writes the first `count` files of the set (all by default) with
    // `content` + the file's name, as one save.
    bool Save(const std::string& content, std::string* error = nullptr,
              std::size_t count = static_cast<std::size_t>(-1))
    {
        platform::AtomicFileBatch batch;
        batch.SetNames(Names());
        for (std::size_t i = 0; i < count && i < files.size(); ++i)
            if (!platform::WriteFileAtomic(files[i], content + " " + files[i], error))
                return false;
        return batch.Commit(error);
    }
    // A save of "new" killed right after rename `n`.
    void Interrupt(int n)
    {
        const int status = SaveCutAndWait(
            FaultyFileSystem::kKillAfterRename, [this] { return Save("new"); }, "", n - 1);
        ASSERT_NE(status, -1);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        ASSERT_TRUE(std::filesystem::exists(Journal()));
    }
    // The new content of the last file lost as well (removed by another
    // program): the next open must undo the save.
    void LoseLastNewContent() const
    {
        for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(files.back()).parent_path()))
            if (e.path().filename().string().rfind("vandrel.cfg.~tmp", 0) == 0)
                std::filesystem::remove(e.path());
    }
    // "old", "new" or "mixed".
    std::string SetHolds() const { return SetOfSavesHolds(root, files); }
    std::map<std::string, std::string> Tree() const { return TreeSnapshot(root); }

    EmptyScratchFolder root;
    std::vector<std::string> files;
};
