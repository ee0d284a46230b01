#pragma once
// Installs one of the program's replaceable services (clock, file system,
// UTC source, progress hooks, prompt hooks, shell services) for the lifetime
// of a scope, and puts back what was installed before, not the default:
// scopes nest, so a test's own fake inside a fixture's leaves the fixture's in
// place when it ends.
namespace platform {

// `Installed` gives what is installed now (nullptr: the default);
// `Install` installs one (nullptr: the default again).
template <typename T, T* (*Installed)(), void (*Install)(T*)> class ScopedInstall {
public:
    explicit ScopedInstall(T& object) : m_previous(Installed()) { Install(&object); }
    ~ScopedInstall() { Install(m_previous); }
    ScopedInstall(const ScopedInstall&) = delete;
    ScopedInstall& operator=(const ScopedInstall&) = delete;

private:
    T* m_previous;
};

} // namespace platform
