#pragma once
// Encryption of the data logger's secrets (WLAN keys) with RSA-OAEP over
// SHA-1 under key files of hexadecimal text: "public.key" holds the DER of the
// X.509 SubjectPublicKeyInfo, "pirvat.key" the DER of the PKCS#8 private key
// (line breaks and other non-hex characters are skipped). Padding randomness
// comes from the operating system's generator. Nothing here throws: a missing
// or broken key file, a text too long for one block or a value that is no
// ciphertext give false and a German reason.
#include <string>
#include <string_view>

inline constexpr const char* kPublicKeyFileName = "public.key";
inline constexpr const char* kPrivateKeyFileName = "pirvat.key";

// Folder of the key files; empty (the default) is the working directory.
void SetKeyFileFolder(std::string folder);
// The key file's path in that folder.
std::string KeyFilePath(std::string_view fileName);

// Encrypts `plain` (bytes) and gives the ciphertext as upper-case hexadecimal
// text (twice the modulus length). The seed text of the original routine is
// accepted for its callers but feeds no randomness.
bool EncryptWithPublicKeyFile(const std::string& keyFile, std::string_view seedText, std::string_view plain,
                              std::string* hexOut, std::string* error = nullptr);

// Decrypts hexadecimal ciphertext made by the routine above (or by any
// RSA-OAEP/SHA-1 implementation under the matching public key).
bool DecryptWithPrivateKeyFile(const std::string& keyFile, std::string_view hexText, std::string* plainOut,
                               std::string* error = nullptr);

// Longest text (bytes) the key in the file can encrypt (modulus bytes - 42);
// -1 when the key cannot be read.
int MaxPlaintextLength(const std::string& keyFile);
