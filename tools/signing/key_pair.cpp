#include "key_pair.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cstring>

#include "bignum.h"
#include "group_constants.h"
#include "hex.h"
#include "key_record.h"
#include "sign.h"
#include "text_codec.h"
#include "verify_state.h"

namespace {

void PutLe16(std::string* out, size_t at, unsigned v) {
  (*out)[at] = static_cast<char>(v & 0xFF);
  (*out)[at + 1] = static_cast<char>(v >> 8 & 0xFF);
}

void PutLe32(std::string* out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
}

// The record bytes around the three key numbers, each 64 bytes little-endian.
std::string BuildRecord(const std::string& identifier, const uint8_t numbers[3][kKeyNumberSize]) {
  size_t length = kKeyIdentifierOffset + identifier.size() + 3 * kKeyNumberSize;
  std::string record(length, '\0');
  PutLe16(&record, kKeyLengthOffset, static_cast<unsigned>(length));
  PutLe32(&record, kKeyVersionOffset, kKeyRecordVersion);
  PutLe16(&record, kKeyIdLengthOffset, static_cast<unsigned>(identifier.size()));
  std::memcpy(&record[kKeyIdentifierOffset], identifier.data(), identifier.size());
  for (int j = 0; j < 3; ++j)
    std::memcpy(&record[kKeyIdentifierOffset + identifier.size() + j * kKeyNumberSize],
                numbers[j], kKeyNumberSize);
  uint32_t checksum = SignKeyChecksum(reinterpret_cast<const uint8_t*>(record.data()) + kKeyLengthOffset,
                                      static_cast<int>(length) - kKeyLengthOffset);
  PutLe32(&record, kKeyChecksumOffset, checksum);
  return record;
}

// What the verifier loads of a record, for comparing keys in either form.
bool LoadedKey(const std::string& record, VerifyState* state) {
  std::memset(state, 0, sizeof *state);
  return SignLoadKey(state, reinterpret_cast<const uint8_t*>(record.data()), nullptr) == 0;
}

std::string DevelopmentKeyRecord() {
  const std::string hex = QUARMEL_DEV_KEY_RECORD_HEX;
  std::string record(hex.size() / 2, '\0');
  if (!DecodeLowerHex(hex, 0, reinterpret_cast<uint8_t*>(&record[0]), record.size())) return {};
  return record;
}

}  // namespace

bool IsDevelopmentKeyRecord(const std::string& record) {
  static const std::string development = DevelopmentKeyRecord();
  VerifyState given;
  VerifyState known;
  if (!LoadedKey(record, &given) || !LoadedKey(development, &known)) return false;
  return std::memcmp(given.keyIdentifier, known.keyIdentifier, sizeof given.keyIdentifier) == 0 &&
         std::memcmp(given.keyNumbers, known.keyNumbers, sizeof given.keyNumbers) == 0;
}

bool IsDevelopmentKey(const SecretKey& key) {
  if (key.identifier != kDevelopmentKeyIdentifier) return false;  // a quick no
  std::string record;
  std::string problem;
  return DerivePublicRecord(key, &record, &problem) && IsDevelopmentKeyRecord(record);
}

bool RandomIdentifier(int length, std::string* identifier) {
  std::string out(static_cast<size_t>(length), '\0');
  unsigned char random[kMaxIdentifierLength];
  if (length < 1 || length > kMaxIdentifierLength || RAND_bytes(random, length) != 1)
    return false;
  // 64 characters: the low 6 bits of a uniform byte are uniform.
  for (int i = 0; i < length; ++i) out[i] = kSignAlphabet[random[i] & 63];
  *identifier = out;
  return true;
}

bool DerivePublicRecord(const SecretKey& key, std::string* record, std::string* problem) {
  SecretArithmetic work;
  if (!StartSecretArithmetic(key, &work, problem)) return false;
  Bignum gx = NewSecretBignum();
  Bignum y = NewBignum();
  Bignum r = NewBignum();
  Bignum number = NewBignum();
  if (!gx || !y || !r || !number) {
    *problem = "out of memory";
    return false;
  }
  // y = g^(-x); R = 2^512 mod p; number j = y^(2^(24j)) * R mod p.
  uint8_t numbers[3][kKeyNumberSize];
  bool ok = BN_mod_exp_mont_consttime(gx.get(), work.group.g.get(), work.x.get(),
                                      work.group.p.get(), work.ctx.get(), nullptr) == 1 &&
            BN_mod_inverse(y.get(), gx.get(), work.group.p.get(), work.ctx.get()) != nullptr &&
            BN_lshift(r.get(), BN_value_one(), 512) == 1 &&
            BN_mod(r.get(), r.get(), work.group.p.get(), work.ctx.get()) == 1;
  for (int j = 0; ok && j < 3; ++j) {
    Bignum exponent = NewBignum();
    ok = exponent && BN_lshift(exponent.get(), BN_value_one(), 24 * j) == 1 &&
         BN_mod_exp(number.get(), y.get(), exponent.get(), work.group.p.get(),
                    work.ctx.get()) == 1 &&
         BN_mod_mul(number.get(), number.get(), r.get(), work.group.p.get(),
                    work.ctx.get()) == 1 &&
         BignumToLittleEndian(number.get(), numbers[j], kKeyNumberSize);
  }
  if (!ok) {
    *problem = "key arithmetic failed";
    return false;
  }
  *record = BuildRecord(key.identifier, numbers);
  return true;
}

bool MakeKeyPair(const std::string& identifier, SecretKey* key, std::string* record,
                 std::string* problem) {
  SigningGroup group;
  if (!LoadSigningGroup(&group)) {
    *problem = "out of memory";
    return false;
  }
  Bignum x = RandomExponent(group);
  if (!x || BN_bn2binpad(x.get(), key->secret, kSecretBytes) != kSecretBytes) {
    *problem = "random generator failed";
    return false;
  }
  key->identifier = identifier;
  return DerivePublicRecord(*key, record, problem);
}

std::string PublicRecordText(const std::string& record) {
  std::string text(record.size() * 4 / 3 + 4, '\0');
  int n = SignEncodeText(reinterpret_cast<const uint8_t*>(record.data()), static_cast<int>(record.size()),
                         &text[0], static_cast<int>(text.size()));
  text.resize(static_cast<size_t>(n));
  return kKeyRecordTextTag + text;
}
