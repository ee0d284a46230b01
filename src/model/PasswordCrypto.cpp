#include "model/PasswordCrypto.h"

#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/osrng.h>
#include <cryptopp/queue.h>
#include <cryptopp/rsa.h>

#include <cstdio>
#include <exception>
#include <filesystem>

#include "platform/Cp1252.h"
#include "platform/Cp1252Literal.h"
#include "platform/files/GuardedFile.h"

namespace {

std::string g_keyFolder;

bool FailCrypto(std::string* error, const std::string& text)
{
    if (error != nullptr)
        *error = text;
    return false;
}

// The key file as messages name it: a relative name is read from the
// working folder, so the message shows the whole path that was tried, in the
// messages' code page.
std::string ShownPath(const std::string& keyFile)
{
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(keyFile, ec);
    return platform::Utf8ToCp1252(ec ? keyFile : absolute.string());
}

// DER bytes of a hex key file in a queue the key loaders read from.
bool LoadKeyBytes(const std::string& keyFile, CryptoPP::ByteQueue* queue, std::string* error)
{
    // A key file lies in the working folder, perhaps one others share: only
    // a regular file of a key's size, through links the user trusts, and his
    // own (another user's public key would let him read the password).
    std::string hex;
    if (std::string why;
        platform::ReadOwnGuarded(keyFile, platform::kMostKeyBytes, hex, &why) != platform::GuardedResult::Ok)
        return FailCrypto(error, "Die Schlüsseldatei \""_cp + ShownPath(keyFile) +
                                     "\" kann nicht gelesen werden: " + why + ".");
    CryptoPP::StringSource(hex, true, new CryptoPP::HexDecoder(new CryptoPP::Redirector(*queue)));
    if (queue->IsEmpty())
        return FailCrypto(error, "Die Schlüsseldatei \""_cp + ShownPath(keyFile) + "\" enthält keinen Schlüssel."_cp);
    return true;
}

std::string BadKey(const std::string& keyFile)
{
    return "Die Schlüsseldatei \""_cp + ShownPath(keyFile) + "\" enthält keinen gültigen RSA-Schlüssel."_cp;
}

bool LoadEncryptor(const std::string& keyFile, CryptoPP::RSAES_OAEP_SHA_Encryptor* enc, std::string* error)
{
    CryptoPP::ByteQueue queue;
    if (!LoadKeyBytes(keyFile, &queue, error))
        return false;
    try {
        enc->AccessKey().Load(queue);
        CryptoPP::AutoSeededRandomPool rng;
        if (!enc->GetKey().Validate(rng, 1))
            return FailCrypto(error, BadKey(keyFile));
    } catch (const std::exception&) {
        return FailCrypto(error, BadKey(keyFile));
    }
    return true;
}

} // namespace

void SetKeyFileFolder(std::string folder)
{
    g_keyFolder = std::move(folder);
}

std::string KeyFilePath(std::string_view fileName)
{
    if (g_keyFolder.empty())
        return std::string(fileName);
    std::string path = g_keyFolder;
    if (path.back() != '/')
        path += '/';
    return path + std::string(fileName);
}

bool EncryptWithPublicKeyFile(const std::string& keyFile, std::string_view, std::string_view plain, std::string* hexOut,
                              std::string* error)
{
    CryptoPP::RSAES_OAEP_SHA_Encryptor enc;
    if (!LoadEncryptor(keyFile, &enc, error))
        return false;
    if (plain.size() > enc.FixedMaxPlaintextLength())
        return FailCrypto(error, "Der Text ist zu lang für den Schlüssel (höchstens "_cp +
                                     std::to_string(enc.FixedMaxPlaintextLength()) + " Zeichen).");
    try {
        CryptoPP::AutoSeededRandomPool rng;
        std::string cipher(enc.CiphertextLength(plain.size()), '\0');
        enc.Encrypt(rng, reinterpret_cast<const CryptoPP::byte*>(plain.data()), plain.size(),
                    reinterpret_cast<CryptoPP::byte*>(cipher.data()));
        std::string hex;
        CryptoPP::StringSource(cipher, true, new CryptoPP::HexEncoder(new CryptoPP::StringSink(hex), true));
        if (hexOut != nullptr)
            *hexOut = hex;
    } catch (const std::exception&) {
        return FailCrypto(error, BadKey(keyFile));
    }
    return true;
}

bool DecryptWithPrivateKeyFile(const std::string& keyFile, std::string_view hexText, std::string* plainOut,
                               std::string* error)
{
    CryptoPP::ByteQueue queue;
    if (!LoadKeyBytes(keyFile, &queue, error))
        return false;
    try {
        CryptoPP::RSAES_OAEP_SHA_Decryptor dec;
        dec.AccessKey().Load(queue);
        // Only an exact hex text of one block is a ciphertext.
        if (hexText.size() != 2 * dec.FixedCiphertextLength() ||
            hexText.find_first_not_of("0123456789ABCDEFabcdef") != std::string_view::npos)
            return FailCrypto(error, "Der Wert ist kein verschlüsselter Text."_cp);
        std::string cipher;
        CryptoPP::StringSource(std::string(hexText), true, new CryptoPP::HexDecoder(new CryptoPP::StringSink(cipher)));
        CryptoPP::AutoSeededRandomPool rng;
        std::string plain(dec.MaxPlaintextLength(cipher.size()), '\0');
        const CryptoPP::DecodingResult r = dec.Decrypt(rng, reinterpret_cast<const CryptoPP::byte*>(cipher.data()),
                                                       cipher.size(), reinterpret_cast<CryptoPP::byte*>(plain.data()));
        if (!r.isValidCoding)
            return FailCrypto(error, "Der Wert ist kein verschlüsselter Text."_cp);
        plain.resize(r.messageLength);
        if (plainOut != nullptr)
            *plainOut = plain;
    } catch (const std::exception&) {
        // Crypto++ throws for a value that is no ciphertext of this key and for a broken key.
        return FailCrypto(error, "Der Wert kann mit \"" + keyFile + "\" nicht entschlüsselt werden."_cp);
    }
    return true;
}

int MaxPlaintextLength(const std::string& keyFile)
{
    CryptoPP::RSAES_OAEP_SHA_Encryptor enc;
    if (!LoadEncryptor(keyFile, &enc, nullptr))
        return -1;
    return static_cast<int>(enc.FixedMaxPlaintextLength());
}
