#pragma once
// RSA key pairs for the tests, made with the openssl command line tool and
// stored as the program expects them: public.key = hex of the X.509
// SubjectPublicKeyInfo DER, pirvat.key = hex of the PKCS#8 DER.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

inline std::string ReadBinary(const std::filesystem::path& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    std::string out;
    char buf[256];
    size_t n;
    while (f != nullptr && (n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    if (f != nullptr)
        std::fclose(f);
    return out;
}

inline bool HaveOpenSsl()
{
    return std::system("openssl version >/dev/null 2>&1") == 0 && std::system("xxd -v >/dev/null 2>&1") == 0;
}

inline bool MakeKeyPair(const std::filesystem::path& dir, int bits)
{
    std::filesystem::create_directories(dir);
    const std::string d = "'" + dir.string() + "'";
    const std::string cmd = "cd " + d + " && openssl genrsa -out key.pem " + std::to_string(bits) +
                            " >/dev/null 2>&1 && openssl rsa -in key.pem -pubout -outform DER -out pub.der "
                            ">/dev/null 2>&1 && openssl pkcs8 -topk8 -nocrypt -in key.pem -outform DER -out "
                            "priv.der >/dev/null 2>&1 && xxd -p pub.der > public.key && xxd -p priv.der > pirvat.key";
    return std::system(cmd.c_str()) == 0;
}

// Encrypts with openssl (RSA-OAEP, SHA-1) and returns upper-case hex; empty on failure.
inline std::string OpenSslEncryptHex(const std::filesystem::path& dir, const std::string& plain)
{
    const std::filesystem::path in = dir / "plain.bin";
    {
        FILE* f = std::fopen(in.c_str(), "wb");
        if (f == nullptr)
            return {};
        std::fwrite(plain.data(), 1, plain.size(), f);
        std::fclose(f);
    }
    const std::string d = "'" + dir.string() + "'";
    const std::string cmd = "cd " + d +
                            " && openssl pkeyutl -encrypt -pubin -inkey pub.der -keyform DER -pkeyopt "
                            "rsa_padding_mode:oaep -pkeyopt rsa_oaep_md:sha1 -in plain.bin -out cipher.bin "
                            ">/dev/null 2>&1 && xxd -p -u cipher.bin | tr -d '\\n' > cipher.hex";
    if (std::system(cmd.c_str()) != 0)
        return {};
    return ReadBinary(dir / "cipher.hex");
}

// Decrypts upper-case hex with openssl; returns the plain text or "<failed>".
inline std::string OpenSslDecryptHex(const std::filesystem::path& dir, const std::string& hex)
{
    {
        FILE* f = std::fopen((dir / "in.hex").c_str(), "wb");
        if (f == nullptr)
            return "<failed>";
        std::fwrite(hex.data(), 1, hex.size(), f);
        std::fclose(f);
    }
    const std::string d = "'" + dir.string() + "'";
    const std::string cmd = "cd " + d +
                            " && xxd -r -p in.hex > in.bin && openssl pkeyutl -decrypt -inkey key.pem -pkeyopt "
                            "rsa_padding_mode:oaep -pkeyopt rsa_oaep_md:sha1 -in in.bin -out out.bin >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0)
        return "<failed>";
    return ReadBinary(dir / "out.bin");
}
