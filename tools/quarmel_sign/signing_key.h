// Loading the private key named by --key, with the messages of the tool.
#pragma once

#include <memory>
#include <string>

#include "cli.h"
#include "passphrase.h"
#include "secret_key.h"

// The option every command that unlocks a key takes.
constexpr char kPassphraseFileOption[] = "--passphrase-file";
constexpr OptionSpec kPassphraseFileSpec{kPassphraseFileOption, 0, true, false, "FILE",
                                         "the keys' passphrase: FILE's first line (else\n"
                                         "QUARMEL_PASSPHRASE, else asked on the terminal)"};
// The strong key's passphrase when it differs from the other key's.
constexpr char kStrongPassphraseFileOption[] = "--strong-passphrase-file";
constexpr OptionSpec kStrongPassphraseFileSpec{kStrongPassphraseFileOption, 0, true, false, "FILE",
                                               "the strong key's passphrase, when it is not the\n"
                                               "other key's: FILE's first line"};

// Where the passphrase of the key comes from: passphraseFile (the value of
// --passphrase-file, may be empty), QUARMEL_PASSPHRASE, or the terminal.
PassphraseSource UnlockSource(const std::string& passphraseFile);

// Reads the key file, asking for its passphrase when it is protected, and
// derives its public record. Returns 0, or prints what is wrong (never
// anything of the secret or the passphrase) and returns 2.
int LoadSigningKey(const std::string& path, const std::string& passphraseFile, SecretKey* key,
                   std::string* record);

// LoadSigningKey without deriving the record; isProtected tells the form.
int LoadPrivateKey(const std::string& path, const std::string& passphraseFile, SecretKey* key,
                   bool* isProtected);

struct StrongSecretKey;

// With --strong-key in parsed, reads that key into strong (a key file, or
// a key in a token when the value is a pkcs11: address; a key file's
// passphrase from --strong-passphrase-file when given, else as the other
// key's); refuses a key
// whose lines the legacy key's would share an identifier with. Returns 0 or
// prints what is wrong and returns 2. Without the option strong stays empty.
struct ParsedArgs;
int LoadStrongSigningKey(const ParsedArgs& parsed, const SecretKey& legacy,
                         std::unique_ptr<StrongSecretKey>* strong);

// Warns, once the signing is about to start, when no strong key was given.
void WarnIfNoStrongKey(const std::unique_ptr<StrongSecretKey>& strong);
