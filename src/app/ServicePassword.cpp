/*
 * Stores and checks one password as a random salt and a derived hash in the program settings.
 * SetServicePassword and CheckServicePassword both go through Derive, so a typed text matches only
 * if salt, iteration count and hash length are the same as when it was stored.
 * RunSetServicePasswordSwitch sets it from an input stream, and AskServicePassword runs the
 * dialog, whose default check is CheckServicePassword.
 */
#include "app/ServicePassword.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <cryptopp/osrng.h>
#include <cryptopp/pwdbased.h>
#include <cryptopp/sha.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "app/PasswordDlg.h"
#include "platform/Cp1252Literal.h"
#include "platform/PromptHooks.h"
#include "widgets/AppDialogs.h"
#include "widgets/AppSettings.h"
#include "widgets/LanguageLibrary.h"

namespace {

constexpr const char* kSaltKey = "Service/PasswordSalt";
constexpr const char* kHashKey = "Service/PasswordHash";
// Not stored beside the hash: with another value here, passwords set earlier would no longer match
// and would have to be set again.
constexpr unsigned kIterations = 100000;
constexpr size_t kSaltSize = 16;
constexpr size_t kHashSize = 32;

QByteArray Derive(const QString& password, const QByteArray& salt)
{
    const QByteArray secret = password.toUtf8();
    QByteArray out(static_cast<qsizetype>(kHashSize), '\0');
    CryptoPP::PKCS5_PBKDF2_HMAC<CryptoPP::SHA256> kdf;
    // The 0 is the purpose byte, which PBKDF2 does not use.
    kdf.DeriveKey(reinterpret_cast<CryptoPP::byte*>(out.data()), kHashSize, 0,
                  reinterpret_cast<const CryptoPP::byte*>(secret.constData()), static_cast<size_t>(secret.size()),
                  reinterpret_cast<const CryptoPP::byte*>(salt.constData()), static_cast<size_t>(salt.size()),
                  kIterations);
    return out;
}

// Compares in time independent of where the first difference lies.
bool SameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// The settings file keeps the password's hash: only its owner may read it.
// A folder made here is private too; the file is created private before
// QSettings first writes it (its later rewrites keep the mode).
bool MakeSettingsFilePrivate(const QString& file)
{
    const QString folder = QFileInfo(file).absolutePath();
    if (!QFileInfo::exists(folder)) {
        // Parent folders get default permissions; only the last folder is created for the owner
        // alone.
        QDir().mkpath(QFileInfo(folder).absolutePath());
        if (!QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return false;
    }
    // O_EXCL makes this succeed only for a new file, created with owner read and write. If the
    // file exists, fd is -1 and that is no error: setPermissions below narrows its mode and
    // decides the result.
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd >= 0)
        ::close(fd);
    return QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace

bool HasServicePassword()
{
    auto settings = OpenAppSettings();
    return !settings->value(kHashKey).toByteArray().isEmpty();
}

bool CheckServicePassword(const QString& typed)
{
    auto settings = OpenAppSettings();
    const QByteArray salt = QByteArray::fromHex(settings->value(kSaltKey).toByteArray());
    const QByteArray hash = QByteArray::fromHex(settings->value(kHashKey).toByteArray());
    // A password that was never set must match nothing, not even an empty entry.
    if (salt.isEmpty() || hash.isEmpty())
        return false;
    return SameBytes(Derive(typed, salt), hash);
}

bool SetServicePassword(const QString& password)
{
    QByteArray salt(static_cast<qsizetype>(kSaltSize), '\0');
    CryptoPP::OS_GenerateRandomBlock(false, reinterpret_cast<CryptoPP::byte*>(salt.data()), kSaltSize);
    auto settings = OpenAppSettings();
    // Has to come before the first setValue, so that the hash does not go into a file with wider
    // permissions.
    if (!MakeSettingsFilePrivate(settings->fileName()))
        return false;
    settings->setValue(kSaltKey, salt.toHex());
    settings->setValue(kHashKey, Derive(password, salt).toHex());
    // Forces the write now, so that status() can report a failure to the caller.
    settings->sync();
    return settings->status() == QSettings::NoError;
}

int RunSetServicePasswordSwitch(const QStringList& arguments, std::FILE* input, std::FILE* errors)
{
    if (!arguments.mid(1).contains(QStringLiteral("-set_service_password")))
        return -1;
    std::string line;
    for (int c = std::fgetc(input); c != EOF && c != '\n'; c = std::fgetc(input))
        line.push_back(static_cast<char>(c));
    // Input with CR LF line ends would otherwise leave the '\r' in the password, and the same text
    // typed in the dialog would not match.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.empty()) {
        std::fputs("Kein Passwort gelesen: das Service-Passwort wird über die Standardeingabe übergeben.\n", errors);
        return 1;
    }
    if (!SetServicePassword(QString::fromUtf8(line))) {
        std::fputs("Das Service-Passwort konnte nicht gespeichert werden.\n", errors);
        return 1;
    }
    return 0;
}

bool AskServicePassword(QWidget* parent)
{
    // With no hash stored every entry would fail, so the user is told how to set one instead of
    // being asked.
    if (!HasServicePassword()) {
        platform::ShowMessage("Es ist kein Service-Passwort eingerichtet. Es wird mit \"morvalink "
                              "-set_service_password\" gesetzt (das Passwort wird über die Standardeingabe "
                              "gelesen)."_cp,
                              AppString(61377), platform::MB_OK | platform::MB_ICONERROR);
        return false;
    }
    CPasswordDlg dialog(parent);
    dialog.SetFailureMessage(AppString(61387), AppString(61377));
    return AppDialogs().Exec(dialog) == QDialog::Accepted;
}
