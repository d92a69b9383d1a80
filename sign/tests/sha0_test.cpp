#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sha0.h"
#include "sha0_internal.h"
#include "test_text.h"

namespace {

std::vector<uint8_t> Pattern(size_t n, uint32_t seed = 1) {
  std::vector<uint8_t> out(n);
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    out[i] = static_cast<uint8_t>(seed >> 16);
  }
  return out;
}

// The definition taken literally: one byte at a time into the buffer words,
// the in-place rolling schedule, no shortcut anywhere.
// With rotate set it is SHA-1's block function, which checks the reference
// itself against a published SHA-1 vector.
void PlainBlock(ShaContext* c, bool rotate = false) {
  uint32_t a = c->h[0], b = c->h[1], d3 = c->h[2], d = c->h[3], e = c->h[4];
  uint32_t* w = c->w;
  for (int t = 0; t < 80; ++t) {
    if (t >= 16) {
      const uint32_t x = w[(t - 3) % 16] ^ w[(t - 8) % 16] ^ w[(t - 14) % 16] ^ w[t % 16];
      w[t % 16] = rotate ? (x << 1) | (x >> 31) : x;
    }
    uint32_t f, k;
    if (t < 20) {
      f = (b & d3) | (~b & d);
      k = 0x5a827999;
    } else if (t < 40) {
      f = b ^ d3 ^ d;
      k = 0x6ed9eba1;
    } else if (t < 60) {
      f = (b & d3) | (b & d) | (d3 & d);
      k = 0x8f1bbcdc;
    } else {
      f = b ^ d3 ^ d;
      k = 0xca62c1d6;
    }
    const uint32_t temp = ((a << 5) | (a >> 27)) + f + e + w[t % 16] + k;
    e = d;
    d = d3;
    d3 = (b << 30) | (b >> 2);
    b = a;
    a = temp;
  }
  c->h[0] += a;
  c->h[1] += b;
  c->h[2] += d3;
  c->h[3] += d;
  c->h[4] += e;
}

void PlainUpdate(ShaContext* c, const uint8_t* p, size_t n) {
  c->byteCount += static_cast<uint32_t>(n);
  for (size_t i = 0; i < n; ++i) {
    c->w[c->wordIndex] = (c->w[c->wordIndex] << 8) | p[i];
    if (--c->bytesLeft == 0) {
      c->bytesLeft = 4;
      if (++c->wordIndex == 16) {
        PlainBlock(c);
        c->wordIndex = 0;
      }
    }
  }
}

// Contexts start from the same garbage so that untouched fields compare too.
ShaContext Fresh() {
  ShaContext c;
  std::memset(&c, 0x5c, sizeof c);
  ShaInit(&c);
  return c;
}

std::string Digest(const uint8_t* p, size_t n) {
  ShaContext c = Fresh();
  for (size_t done = 0; done < n;) {
    const size_t piece = n - done > 32767 ? 32767 : n - done;
    ShaUpdate(&c, p + done, static_cast<int16_t>(piece));
    done += piece;
  }
  ShaFinal(&c);
  return Hex(c.digest, 20);
}

TEST(Sha0, KnownDigestOfAbc) {
  EXPECT_EQ("a9b864015e2acd14fff7c474974d2c0880f8edf1",
            Digest(reinterpret_cast<const uint8_t*>("abc"), 3));
}

TEST(Sha0, IsNotSha1) {
  // "abc" padded to one block, through the reference with SHA-1's rotation.
  ShaContext c = Fresh();
  std::memset(c.w, 0, sizeof c.w);
  c.w[0] = 0x61626380;
  c.w[15] = 24;
  PlainBlock(&c, /*rotate=*/true);
  char sha1[41];
  std::snprintf(sha1, sizeof sha1, "%08x%08x%08x%08x%08x", c.h[0], c.h[1], c.h[2], c.h[3],
                c.h[4]);
  ASSERT_STREQ("a9993e364706816aba3e25717850c26c9cd0d89d", sha1);  // FIPS 180-1
  const std::string sha0 = Digest(reinterpret_cast<const uint8_t*>("abc"), 3);
  EXPECT_NE("363e99a96a81064771253eba6cc250789dd8d09c", sha0);  // SHA-1, this byte order
  EXPECT_NE(std::string(sha1), sha0);
}

TEST(Sha0, FinalLeavesTopBytesInChainingWords) {
  const auto data = Pattern(100);
  ShaContext c = Fresh();
  ShaUpdate(&c, data.data(), 100);
  ShaFinal(&c);
  for (int i = 0; i < 5; ++i) {
    EXPECT_LE(c.h[i], 255u);
    EXPECT_EQ(c.digest[4 * i + 3], c.h[i]);
  }
}

// Lengths around the padding borders: the fast path, the byte path and the
// literal definition must agree on the digest and on every field of the
// context before and after finishing.
TEST(Sha0, LengthsAroundPaddingBordersMatchPlainDefinition) {
  for (size_t n : {0, 1, 3, 4, 5, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 119, 120, 127, 128,
                   129, 1000, 32767}) {
    SCOPED_TRACE(n);
    const auto data = Pattern(n, static_cast<uint32_t>(n));
    ShaContext fast = Fresh();
    ShaContext plain = Fresh();
    if (n != 0) ShaUpdate(&fast, data.data(), static_cast<int16_t>(n));
    PlainUpdate(&plain, data.data(), n);
    EXPECT_EQ(0, std::memcmp(&fast, &plain, sizeof fast));
    ShaFinal(&fast);
    // The literal ShaFinal, driven through the plain block function.
    uint32_t* w = plain.w;
    w[plain.wordIndex] = (w[plain.wordIndex] << 8) | 0x80;
    if (plain.bytesLeft > 1) w[plain.wordIndex] <<= 8 * (plain.bytesLeft - 1);
    for (int i = plain.wordIndex + 1; i < 16; ++i) w[i] = 0;
    int blocks = 1;
    if (plain.wordIndex >= 14) {
      PlainBlock(&plain);
      std::memset(w, 0, sizeof plain.w);
      ++blocks;
    }
    EXPECT_EQ(n % 64 >= 56 ? 2 : 1, blocks);
    w[14] = plain.byteCount >> 29;
    w[15] = plain.byteCount << 3;
    PlainBlock(&plain);
    for (int i = 0; i < 5; ++i) {
      for (int j = 0; j < 3; ++j) {
        plain.digest[4 * i + j] = static_cast<uint8_t>(plain.h[i]);
        plain.h[i] >>= 8;
      }
      plain.digest[4 * i + 3] = static_cast<uint8_t>(plain.h[i]);
    }
    EXPECT_EQ(Hex(plain.digest, 20), Hex(fast.digest, 20));
    EXPECT_EQ(0, std::memcmp(&fast, &plain, sizeof fast));
  }
}

TEST(Sha0, EverySplitOfAMessageGivesTheSameStateAndDigest) {
  const auto data = Pattern(300);
  ShaContext whole = Fresh();
  ShaUpdate(&whole, data.data(), 300);
  for (int first = 0; first <= 300; ++first) {
    for (int second : {1, 7, 64, 200}) {
      ShaContext split = Fresh();
      int done = 0;
      int piece = first;
      while (done < 300) {
        const int take = piece < 300 - done ? piece : 300 - done;
        ShaUpdate(&split, data.data() + done, static_cast<int16_t>(take));
        done += take;
        piece = second;
      }
      ASSERT_EQ(0, std::memcmp(&whole, &split, sizeof whole)) << first << "+" << second << "...";
    }
  }
  ShaFinal(&whole);
  ShaContext bytewise = Fresh();
  for (uint8_t b : data) ShaUpdate(&bytewise, &b, 1);
  ShaFinal(&bytewise);
  EXPECT_EQ(Hex(whole.digest, 20), Hex(bytewise.digest, 20));
}

TEST(Sha0, UnalignedInputAndLargestUpdates) {
  std::vector<uint8_t> buffer(3 * 32767 + 8);
  const auto data = Pattern(3 * 32767, 9);
  const std::string expected = Digest(data.data(), data.size());
  for (size_t offset = 1; offset < 4; ++offset) {
    std::memcpy(buffer.data() + offset, data.data(), data.size());
    EXPECT_EQ(expected, Digest(buffer.data() + offset, data.size())) << offset;
  }
  ShaContext plain = Fresh();
  PlainUpdate(&plain, data.data(), data.size());
  ShaContext fast = Fresh();
  for (int i = 0; i < 3; ++i) ShaUpdate(&fast, data.data() + 32767 * i, 32767);
  EXPECT_EQ(0, std::memcmp(&fast, &plain, sizeof fast));
}

TEST(Sha0, ZeroAndNegativeLengthsDoNothing) {
  const auto data = Pattern(10);
  ShaContext a = Fresh();
  ShaUpdate(&a, data.data(), 10);
  ShaContext b = a;
  ShaUpdate(&b, data.data(), 0);
  ShaUpdate(&b, data.data(), -5);
  EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a));
}

TEST(Sha0, CopiedContextFinishesLikeTheOriginal) {
  const auto data = Pattern(150);
  ShaContext original = Fresh();
  ShaUpdate(&original, data.data(), 90);
  ShaContext copy = original;
  ShaUpdate(&original, data.data() + 90, 60);
  ShaUpdate(&copy, data.data() + 90, 60);
  ShaFinal(&original);
  ShaFinal(&copy);
  EXPECT_EQ(Hex(original.digest, 20), Hex(copy.digest, 20));
  EXPECT_EQ(Digest(data.data(), 150), Hex(copy.digest, 20));
}

TEST(Sha0, ReplacedChainingValueHashesFromItAndCountsOnlyNewBytes) {
  const auto data = Pattern(212, 3);
  const uint32_t start[5] = {0x12, 0x00, 0xff, 0x7a, 0x01};
  ShaContext replaced = Fresh();
  std::memcpy(replaced.h, start, sizeof start);
  ShaUpdate(&replaced, data.data(), 212);
  EXPECT_EQ(212u, replaced.byteCount);
  ShaFinal(&replaced);

  ShaContext plain = Fresh();
  std::memcpy(plain.h, start, sizeof start);
  PlainUpdate(&plain, data.data(), 212);
  ShaContext viaLibrary = plain;  // finish the plain state with the library's ShaFinal
  ShaFinal(&viaLibrary);
  EXPECT_EQ(Hex(viaLibrary.digest, 20), Hex(replaced.digest, 20));
  EXPECT_NE(Digest(data.data(), 212), Hex(replaced.digest, 20));
}

TEST(Sha0, BlockCompressesTheBufferWords) {
  ShaContext a = Fresh();
  for (int i = 0; i < 16; ++i) a.w[i] = 0x01020304u * static_cast<uint32_t>(i + 1);
  ShaContext b = a;
  ShaBlock(&a);
  PlainBlock(&b);
  EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a));
}

}  // namespace
