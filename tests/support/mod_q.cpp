#include "mod_q.h"

#include <cstring>

#include "group_params.h"

namespace {

constexpr int kBytes = 18;

// Compares two 19-byte numbers (a spare byte for the carry of a doubling).
int Compare(const uint8_t* a, const uint8_t* b, int n) {
  for (int i = n - 1; i >= 0; --i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

void SubtractInPlace(uint8_t* a, const uint8_t* b, int n) {
  int borrow = 0;
  for (int i = 0; i < n; ++i) {
    const int t = a[i] - b[i] - borrow;
    a[i] = static_cast<uint8_t>(t);
    borrow = t < 0;
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool ParseHexNumber(const std::string& hex, ModQNumber* out) {
  if (hex.empty() || hex.size() > 2 * kBytes) return false;
  std::memset(out->bytes, 0, kBytes);
  for (size_t i = 0; i < hex.size(); ++i) {
    const int digit = HexDigit(hex[hex.size() - 1 - i]);
    if (digit < 0) return false;
    out->bytes[i / 2] = static_cast<uint8_t>(out->bytes[i / 2] | (digit << (4 * (i % 2))));
  }
  return true;
}

const ModQNumber& GroupOrder() {
  static const ModQNumber q = [] {
    ModQNumber n{};
    ParseHexNumber(kGroupQHex, &n);
    return n;
  }();
  return q;
}

ModQNumber ReduceModQ(const uint8_t* bytes, size_t length) {
  // r := 2r + bit, from the top bit down, keeping r below q.
  uint8_t q[kBytes + 1] = {};
  std::memcpy(q, GroupOrder().bytes, kBytes);
  uint8_t r[kBytes + 1] = {};
  for (size_t bit = 8 * length; bit-- > 0;) {
    int carry = (bytes[bit / 8] >> (bit % 8)) & 1;
    for (int i = 0; i <= kBytes; ++i) {
      const int t = (r[i] << 1) | carry;
      r[i] = static_cast<uint8_t>(t);
      carry = t >> 8;
    }
    if (Compare(r, q, kBytes + 1) >= 0) SubtractInPlace(r, q, kBytes + 1);
  }
  ModQNumber out;
  std::memcpy(out.bytes, r, kBytes);
  return out;
}

ModQNumber AddModQ(const ModQNumber& a, const ModQNumber& b) {
  uint8_t sum[kBytes + 1];
  int carry = 0;
  for (int i = 0; i < kBytes; ++i) {
    const int t = a.bytes[i] + b.bytes[i] + carry;
    sum[i] = static_cast<uint8_t>(t);
    carry = t >> 8;
  }
  sum[kBytes] = static_cast<uint8_t>(carry);
  return ReduceModQ(sum, sizeof sum);
}

ModQNumber MultiplyModQ(const ModQNumber& a, const ModQNumber& b) {
  uint32_t wide[2 * kBytes] = {};
  for (int i = 0; i < kBytes; ++i) {
    for (int j = 0; j < kBytes; ++j) wide[i + j] += uint32_t{a.bytes[i]} * b.bytes[j];
  }
  uint8_t product[2 * kBytes];
  uint32_t carry = 0;
  for (int i = 0; i < 2 * kBytes; ++i) {
    const uint32_t t = wide[i] + carry;
    product[i] = static_cast<uint8_t>(t);
    carry = t >> 8;
  }
  return ReduceModQ(product, sizeof product);
}

ModQNumber NegateModQ(const ModQNumber& a) {
  if (IsZero(a)) return a;
  ModQNumber out = GroupOrder();
  SubtractInPlace(out.bytes, a.bytes, kBytes);
  return out;
}

ModQNumber ShiftModQ(const ModQNumber& a, int bits) {
  ModQNumber out = a;
  for (int i = 0; i < bits; ++i) out = AddModQ(out, out);
  return out;
}

bool IsZero(const ModQNumber& a) {
  for (uint8_t b : a.bytes) {
    if (b != 0) return false;
  }
  return true;
}
