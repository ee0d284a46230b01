/*
 * Encrypts and decrypts short texts with RSA key files and checks the results against the openssl
 * tool. The fixture makes three key pairs once per suite in a temporary folder, and the tests pass
 * paths into that folder to the functions under test. They cover round trips, length limits,
 * damaged keys and values, the key folder setting, and key files that must be refused because of
 * their type, size, owner or access rights. The key folder and the working folder are
 * process-wide, so tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/acl.h>
#include <sys/stat.h>

#include "common/Users.h"
#include "logger/TestKeys.h"
#include "model/PasswordCrypto.h"

namespace fs = std::filesystem;

// Key generation is slow, so the pairs are shared by the suite through static members. If it
// fails, ok stays false and SetUp stops each test with the install hint.
class PasswordCrypto : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The process id keeps test runs that go on at the same time apart; remove_all clears what
        // an earlier run with the same id may have left.
        dir = fs::temp_directory_path() / ("morvalink_keys_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        ok = HaveOpenSsl() && MakeKeyPair(dir / "k1024", 1024) && MakeKeyPair(dir / "k512", 512) &&
             MakeKeyPair(dir / "other", 1024);
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }
    void SetUp() override { ASSERT_TRUE(ok) << "openssl/xxd could not make test keys: run tools/install-deps.sh"; }
    static std::string Pub(const char* d) { return (dir / d / "public.key").string(); }
    // The file name is spelled the way KeyFilePath gives it for kPrivateKeyFileName; the KeyFolder
    // test compares the two.
    static std::string Priv(const char* d) { return (dir / d / "pirvat.key").string(); }

    static inline fs::path dir;
    static inline bool ok = false;
};

TEST_F(PasswordCrypto, RoundTripAndIndependentImplementation)
{
    for (const std::string& plain : {std::string("Key: abc"), std::string(), std::string("\xE4\xF6\xFC Pass\x80")}) {
        std::string hex;
        ASSERT_TRUE(EncryptWithPublicKeyFile(Pub("k1024"), "seed", plain, &hex));
        // 1024 bits are 128 bytes, hence 256 hex digits whatever the length of the text.
        EXPECT_EQ(hex.size(), 256u); // twice the modulus length, also for an empty text
        EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
        std::string back;
        ASSERT_TRUE(DecryptWithPrivateKeyFile(Priv("k1024"), hex, &back));
        EXPECT_EQ(back, plain);
        if (!plain.empty()) { // openssl refuses an empty input file
            EXPECT_EQ(OpenSslDecryptHex(dir / "k1024", hex), plain);
        }
    }
    // The opposite direction: openssl encrypts and our code decrypts, so a mistake made alike in
    // both of our functions would still show.
    const std::string fromOpenSsl = OpenSslEncryptHex(dir / "k1024", "Key: from openssl");
    ASSERT_FALSE(fromOpenSsl.empty());
    std::string back;
    ASSERT_TRUE(DecryptWithPrivateKeyFile(Priv("k1024"), fromOpenSsl, &back));
    EXPECT_EQ(back, "Key: from openssl");
}

// The same seed and text must give different ciphertexts, so two encrypted values cannot be
// compared to find out whether their texts are equal.
TEST_F(PasswordCrypto, RandomPaddingEveryTime)
{
    std::string a, b;
    ASSERT_TRUE(EncryptWithPublicKeyFile(Pub("k1024"), "same seed", "x", &a));
    ASSERT_TRUE(EncryptWithPublicKeyFile(Pub("k1024"), "same seed", "x", &b));
    EXPECT_NE(a, b);
}

TEST_F(PasswordCrypto, LengthLimits)
{
    // The limit is the modulus length less 42 bytes, the cost of OAEP padding with SHA-1: 128 - 42
    // = 86 and 64 - 42 = 22. Exactly 86 bytes pass below, and 87 are refused.
    EXPECT_EQ(MaxPlaintextLength(Pub("k1024")), 86);
    EXPECT_EQ(MaxPlaintextLength(Pub("k512")), 22);
    std::string hex, error;
    EXPECT_TRUE(EncryptWithPublicKeyFile(Pub("k1024"), "", std::string(86, 'a'), &hex));
    EXPECT_FALSE(EncryptWithPublicKeyFile(Pub("k1024"), "", std::string(87, 'a'), &hex, &error));
    EXPECT_TRUE(EncryptWithPublicKeyFile(Pub("k512"), "", std::string(22, 'a'), &hex));
    EXPECT_FALSE(EncryptWithPublicKeyFile(Pub("k512"), "", std::string(30, 'a'), &hex, &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(PasswordCrypto, BrokenKeysAndValuesGiveAResult)
{
    std::string hex, plain, error;
    EXPECT_FALSE(EncryptWithPublicKeyFile((dir / "none.key").string(), "", "x", &hex, &error));
    EXPECT_NE(error.find("none.key"), std::string::npos);
    // A truncated key file.
    std::string text;
    {
        std::ifstream in(Pub("k1024"));
        text.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    const fs::path cut = dir / "cut.key";
    // The temporary stream closes at the end of the statement, so the half file is complete on
    // disk before the next call reads it.
    std::ofstream(cut) << text.substr(0, text.size() / 2);
    EXPECT_FALSE(EncryptWithPublicKeyFile(cut.string(), "", "x", &hex, &error));
    EXPECT_FALSE(DecryptWithPrivateKeyFile(cut.string(), "00", &plain, &error));
    // -1 marks an unusable key and cannot be mistaken for a length.
    EXPECT_EQ(MaxPlaintextLength(cut.string()), -1);
    // The private key is no public key and the other way round.
    EXPECT_FALSE(EncryptWithPublicKeyFile(Priv("k1024"), "", "x", &hex, &error));
    // Values that are no ciphertext of this key.
    ASSERT_TRUE(EncryptWithPublicKeyFile(Pub("other"), "", "Key: x", &hex));
    // In order: a real ciphertext made for another key, text that is not hex, well-formed hex of
    // the right length that is no ciphertext, the right length with non-hex characters, and
    // nothing at all.
    for (const std::string& bad :
         {hex, std::string("Key: plain"), std::string(256, 'A'), std::string(256, 'Z'), std::string()})
        EXPECT_FALSE(DecryptWithPrivateKeyFile(Priv("k1024"), bad, &plain, &error)) << bad;
}

TEST_F(PasswordCrypto, MissingKeyFileIsNamedWithItsWholePath)
{
    // Without a key folder the files are read from the working folder: the message shows where.
    SetKeyFileFolder("");
    std::string hex, error;
    const std::filesystem::path saved = std::filesystem::current_path();
    // The key pairs lie in subfolders of dir, so public.key is missing in dir itself. Only a
    // non-fatal check stands before the working folder is restored, so a failure there cannot skip
    // the restore.
    std::filesystem::current_path(dir);
    EXPECT_FALSE(EncryptWithPublicKeyFile(KeyFilePath(kPublicKeyFileName), "", "Key: x", &hex, &error));
    std::filesystem::current_path(saved);
    EXPECT_NE(error.find("\"" + (std::filesystem::absolute(dir) / "public.key").string() + "\" kann nicht gelesen"),
              std::string::npos)
        << error;
}

TEST_F(PasswordCrypto, KeyFolder)
{
    // An empty folder setting gives the bare file name, which is then relative to the working
    // folder. The last line sets it empty again for the tests that follow.
    SetKeyFileFolder("");
    EXPECT_EQ(KeyFilePath(kPublicKeyFileName), "public.key");
    SetKeyFileFolder((dir / "k1024").string());
    EXPECT_EQ(KeyFilePath(kPrivateKeyFileName), (dir / "k1024" / "pirvat.key").string());
    SetKeyFileFolder("");
}

// A key file lies in the working folder, perhaps one others share: what
// another user put at its name is not waited on, not read without end, not
// followed and not used (his public key would let him read the password);
// each refusal names the key file and why.
TEST_F(PasswordCrypto, KeyFileThatIsNoPlainFileOfTheUserIsRefusedAtOnce)
{
    // One planted file per case: what selects how it is made, and why is a piece of the error text
    // that must appear. The messages are in German, with umlauts as single Latin-1 bytes.
    struct Case {
        const char* label;
        const char* what; // "fifo", "zero link", "other's link", "large", "other's file", "writable", "acl"
        mode_t folderMode;
        const char* why;
    };
    const Case cases[] = {
        {"fifo", "fifo", 0755, "Pipe (FIFO)"},
        {"own link to /dev/zero", "zero link", 0755, "ein Ger\xE4t"},
        {"other's link to /dev/zero in 0777 folder", "other's zero link", 0777, "anderen Benutzer (4242)"},
        {"other's link to a key in 1777 folder", "other's link", 01777, "anderen Benutzer (4242)"},
        {"far larger than a key", "large", 0755, "zu gro\xDF"},
        {"another user's own key file in a 1777 folder", "other's file", 01777,
         "die Datei geh\xF6rt einem anderen Benutzer (4242); sie wird nicht benutzt"},
        {"own key file others may write", "writable", 0755, "anderen Benutzern beschrieben werden (Rechte 0666)"},
        {"own key file another user may write by an ACL entry", "acl", 0755,
         "anderen Benutzern beschrieben werden (Zugriffsliste"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // c is a reference into the array, so the pointer difference is its index and each case
        // gets its own folder.
        const fs::path folder = dir / (std::string("planted") + std::to_string(&c - cases));
        fs::create_directories(folder);
        // chmod sets the exact mode, whereas create_directories is subject to the umask. The other
        // user needs write access to the folder to plant a file there.
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        for (const char* name : {"public.key", "pirvat.key"}) {
            const std::string file = (folder / name).string();
            const std::string what = c.what;
            // Each name gets the key that belongs to it, so the copied and linked keys are valid
            // and only the circumstances of the file can be the reason for refusal.
            const std::string real = std::string(name) == "public.key" ? Pub("k1024") : Priv("k1024");
            // Opening a FIFO for reading normally blocks until a writer comes, and /dev/zero never
            // reports an end, so a plain read would hang on one and never finish on the other.
            if (what == "fifo")
                ASSERT_EQ(::mkfifo(file.c_str(), 0666), 0);
            else if (what == "zero link")
                fs::create_symlink("/dev/zero", file);
            else if (what == "large")
                std::ofstream(file) << std::string(1 << 20, 'A');
            else if (what == "writable" || what == "acl") {
                fs::copy_file(real, file);
                ASSERT_EQ(::chmod(file.c_str(), what == "writable" ? 0666 : 0600), 0);
                if (what == "acl") {
                    // The mode is 0600 before this, and the entry for user 4242 is what grants
                    // write access. With an ACL, the group bits of the mode show the mask, here
                    // rw, although the group itself gets nothing.
                    acl_t acl = acl_from_text("u::rw-,u:4242:rw-,g::---,m::rw-,o::---");
                    ASSERT_NE(acl, nullptr);
                    ASSERT_EQ(acl_set_file(file.c_str(), ACL_TYPE_ACCESS, acl), 0);
                    acl_free(acl);
                }
            } else if (what == "other's file") {
                // Reads the key outside AsOtherUser, so the callback only has to write, and the
                // file it creates belongs to the other user.
                const std::string key = [&] {
                    std::ifstream in(real, std::ios::binary);
                    return std::string(std::istreambuf_iterator<char>(in), {});
                }();
                ASSERT_TRUE(testusers::AsOtherUser([&] {
                    std::ofstream out(file, std::ios::binary);
                    out << key;
                    return static_cast<bool>(out);
                }));
            } else
                ASSERT_TRUE(testusers::AsOtherUser(
                    [&] { return ::symlink(what == "other's link" ? real.c_str() : "/dev/zero", file.c_str()) == 0; }));
            // Created after the planting and alive until the end of this pass, so it spans the key
            // call below.
            const testusers::FailInsteadOfHanging guard;
            std::string hex, plain, error;
            if (std::string(name) == "public.key")
                EXPECT_FALSE(EncryptWithPublicKeyFile(file, "", "x", &hex, &error));
            else
                EXPECT_FALSE(DecryptWithPrivateKeyFile(file, std::string(256, 'A'), &plain, &error));
            EXPECT_NE(error.find(file), std::string::npos) << error;
            // The private-key call would fail on 256 times 'A' even with a good key, as the test
            // of broken values shows. The path and the reason in the message are what prove that
            // the file itself was refused.
            EXPECT_NE(error.find(c.why), std::string::npos) << error;
        }
    }
}
