#pragma once
// Change notification of the module array: the second-family module list
// follows every membership change through it, so that its entry i always
// belongs to module i. Observers are called in the order they registered
// (a fixed order, not one that changes with address randomisation).
#include <cstdint>
#include <functional>
#include <vector>

class CModule;

class CModuleListEvents {
public:
    using AddedFn = std::function<int(CModule* module)>;
    using InsertedFn = std::function<int(int index, CModule* module)>;
    using CopiedFn = std::function<int(int source, int target)>;
    using RemovedFn = std::function<int(int index)>;

    struct Callbacks {
        AddedFn added;       // module appended at the end
        InsertedFn inserted; // module inserted at an index (a replaced record)
        CopiedFn copied;     // settings of one module copied onto another
        RemovedFn removed;   // module at an index removed, the rest moved down
    };

    // An observer already registered keeps its first callbacks.
    void Register(const void* observer, Callbacks callbacks);
    void Unregister(const void* observer);

    void FireAdded(CModule* module);
    void FireInserted(int index, CModule* module);
    void FireCopied(int source, int target);
    void FireRemoved(int index);

private:
    struct Entry {
        const void* observer;
        Callbacks callbacks;
    };
    std::vector<Entry> m_observers;
};
