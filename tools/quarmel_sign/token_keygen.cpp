#include "public_record_files.h"
#include "token_key.h"

int RunTokenKeygen(const ParsedArgs& parsed) {
  if (!parsed.Has("--strong"))
    return UsageError("keygen", "a token holds the strong key only: give --strong with --pkcs11");
  for (const char* option : {"--no-password", "--passphrase-file", "--id"})
    if (parsed.Has(option))
      return UsageError("keygen", std::string("the token's PIN guards its key: drop ") + option);
  StrongSecretKey key;
  const std::string out = parsed.Value("--out");
  // The files are checked first, so that a refusal leaves no key in the token.
  if (int status = RefusePublicRecordTargets(out, parsed.Has("--force"))) return status;
  if (int status = OpenTokenStrongKey(parsed.Value("--pkcs11"), parsed.Value(kPkcs11ModuleOption),
                                      true, &key))
    return status;
  return WritePublicRecordFiles(out, key.record, key.identifier, true, parsed.Has("--force"));
}
