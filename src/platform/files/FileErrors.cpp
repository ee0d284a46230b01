#include "platform/files/FileErrors.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/Cp1252.h"
#include "platform/Cp1252Literal.h"

namespace platform {

std::string FileErrorText(int err)
{
    switch (err) {
    case EACCES:
    case EPERM:
        return "keine Schreibberechtigung";
    case ENOSPC:
    case EDQUOT:
        return "der Datenträger ist voll"_cp;
    case EROFS:
        return "das Dateisystem ist schreibgeschützt"_cp;
    case ENOENT:
        return "der Ordner existiert nicht";
    case ENOTDIR:
        return "ein Teil des Pfades ist kein Ordner";
    case EISDIR:
        return "der Name gehört einem Ordner"_cp;
    case ENAMETOOLONG:
        return "der Name ist zu lang";
    case ELOOP:
        return "symbolische Verknüpfungen zeigen im Kreis"_cp;
    case EFBIG:
        return "die Datei ist zu groß"_cp;
    case EIO:
        return "Ein-/Ausgabefehler des Datenträgers"_cp;
    case EMFILE:
    case ENFILE:
        return "zu viele offene Dateien";
    case ENOMEM:
        return "zu wenig Arbeitsspeicher";
    case EBUSY:
    case ETXTBSY:
        return "die Datei ist in Benutzung";
    case EXDEV:
        return "die Datei liegt auf einem anderen Dateisystem";
    default:
        return "Systemfehler " + std::to_string(err) + " (" + std::strerror(err) + ")";
    }
}

std::string ReadErrorText(int err)
{
    switch (err) {
    case EACCES:
    case EPERM:
        return "keine Leseberechtigung";
    case ENOENT:
        return "die Datei existiert nicht";
    default:
        return FileErrorText(err);
    }
}

namespace {

// The first folder on the way to `folder` (itself included) that this user
// may not enter; `folder` when none on the way is closed.
std::string FirstClosedFolder(const std::string& folder)
{
    for (std::size_t cut = folder.find('/', 1); cut != std::string::npos; cut = folder.find('/', cut + 1)) {
        const std::string step = folder.substr(0, cut);
        if (faccessat(AT_FDCWD, step.c_str(), X_OK, AT_EACCESS) != 0 && errno == EACCES)
            return step;
    }
    return folder;
}

} // namespace

std::string FolderErrorText(int err, const std::string& folder)
{
    const std::string named = Utf8ToCp1252(folder);
    switch (err) {
    case EACCES:
    case EPERM:
        // Which right is missing, as the system judges it for this user,
        // and where: a folder on the way that may not be entered is the one
        // named, not the folder below it.
        if (faccessat(AT_FDCWD, folder.c_str(), X_OK, AT_EACCESS) != 0)
            return "kein Zugang zum Ordner " + Utf8ToCp1252(FirstClosedFolder(folder)) +
                   " (das Recht, ihn zu betreten, fehlt)";
        if (faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) != 0)
            return "keine Schreibberechtigung im Ordner " + named;
        return FileErrorText(err);
    case ENOENT:
        return "der Ordner " + named + " existiert nicht";
    case ESTALE:
        return "der Ordner " + named + " ist währenddessen ersetzt worden"_cp;
    default:
        return FileErrorText(err);
    }
}

} // namespace platform
