// Test helpers that fill a VerifyState from a key record, content and a
// signature line. The signature text is read by its bit layout alone,
// independent of the library's codec.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "group_constants.h"
#include "key_record.h"
#include "sha0.h"
#include "verify_state.h"

namespace verify_fixture {

// An independent reading of the signature text: little-endian 6-bit groups.
inline std::string DecodeText(const std::string& text) {
  std::string out;
  uint32_t accumulator = 0;
  int bits = 0;
  for (char c : text) {
    const char* at = std::strchr(kSignAlphabet, c);
    if (c == 0 || at == nullptr) break;
    accumulator |= static_cast<uint32_t>(at - kSignAlphabet) << bits;
    bits += 6;
    if (bits >= 8) {
      out.push_back(static_cast<char>(accumulator & 0xff));
      accumulator >>= 8;
      bits -= 8;
    }
  }
  return out;
}

// Loads a byte-form record into a cleared state by its fixed layout.
inline void LoadRecordByLayout(const std::string& record, VerifyState* state) {
  std::memset(state, 0, sizeof *state);
  std::memcpy(state->signerLabel, kSignerLabel, 20);
  const size_t idLength = static_cast<uint8_t>(record[10]) | static_cast<uint8_t>(record[11]) << 8;
  std::memcpy(state->keyIdentifier, record.data() + 12, idLength);
  for (int j = 0; j < 3; ++j) std::memcpy(state->keyNumbers[j], record.data() + 12 + idLength + 64 * j, 64);
}

// Loads a record, byte or text form, into a cleared state with the library's
// key loader.
inline void LoadRecord(const std::string& record, VerifyState* state) {
  std::memset(state, 0, sizeof *state);
  ASSERT_EQ(0, SignLoadKey(state, reinterpret_cast<const uint8_t*>(record.c_str()), nullptr));
}

// Fills the state's content hash and signature from content and one line.
inline void PlaceSignature(const std::string& content, const std::string& line, VerifyState* state) {
  ShaInit(&state->contentHash);
  for (size_t done = 0; done < content.size(); done += 32767) {
    const size_t piece = content.size() - done < 32767 ? content.size() - done : 32767;
    ShaUpdate(&state->contentHash, content.data() + done, static_cast<int16_t>(piece));
  }
  ShaFinal(&state->contentHash);
  const std::string bytes = DecodeText(line.substr(26, 36));
  ASSERT_EQ(27u, bytes.size());
  std::memset(state->sigS, 0, sizeof state->sigS);
  std::memset(state->sigE, 0, sizeof state->sigE);
  std::memcpy(state->sigS, bytes.data(), 18);
  std::memcpy(state->sigE, bytes.data() + 18, 9);
}

inline int Verify(const std::string& record, const std::string& content, const std::string& line) {
  VerifyState state;
  LoadRecord(record, &state);
  PlaceSignature(content, line, &state);
  return SignVerifyOne(&state);
}

}  // namespace verify_fixture
