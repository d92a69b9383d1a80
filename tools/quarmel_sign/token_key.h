// The strong key in a token: a PKCS#11 address stands wherever the tool takes
// a strong private key file. The module, the PIN and the messages of the tool.
#pragma once

#include <string>

#include "cli.h"
#include "strong_key_file.h"

// The module's option and variables; without either, p11-kit's proxy.
constexpr char kPkcs11ModuleOption[] = "--pkcs11-module";
constexpr OptionSpec kPkcs11ModuleSpec{kPkcs11ModuleOption, 0, true, false, "PATH",
                                       "the PKCS#11 module of a strong key in a token\n"
                                       "(else QUARMEL_PKCS11_MODULE, else p11-kit's proxy)"};
constexpr char kPkcs11ModuleVariable[] = "QUARMEL_PKCS11_MODULE";
constexpr char kPkcs11PinVariable[] = "QUARMEL_PKCS11_PIN";

// Opens the token key at address (make: makes the pair in the token first)
// and fills key with its public half and a signer that holds the session
// for as long as key lives. The PIN: the address's pin-source file, its
// pin-value (warned about), QUARMEL_PKCS11_PIN, or the terminal. The module:
// moduleOption, the address's module-path, QUARMEL_PKCS11_MODULE, the proxy.
// Returns 0, or prints what is wrong (never the PIN) and returns 2.
int OpenTokenStrongKey(const std::string& address, const std::string& moduleOption, bool make,
                       StrongSecretKey* key);

// keygen --strong --pkcs11 ADDRESS -o NAME: the pair made in the token, only
// the public record files written.
int RunTokenKeygen(const ParsedArgs& parsed);
