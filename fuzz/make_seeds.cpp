// Writes the seed corpus of the fuzz targets: signed samples made with the
// portable test signer and the development key, and small hand-made cases.
// Usage: fuzz_make_seeds <fuzz/corpus folder>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "group_constants.h"
#include "strong_key.h"
#include "strong_lines.h"
#include "protected_key.h"
#include "secret_key.h"
#include "test_signer.h"
#include "text_codec.h"

namespace {

std::string gRoot;

void Write(const std::string& target, const std::string& name, const std::string& bytes) {
  const std::string folder = gRoot + "/" + target;
  mkdir(folder.c_str(), 0755);
  const std::string path = folder + "/" + name;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(2);
  }
  std::fclose(file);
}

std::string Line(char fill) { return std::string("\r\n; ") + std::string(58, fill) + "\xAD\xAD"; }

const std::string kIndex = "[Bases]\r\n0=main.dat,abc,120,\r\n1=sub/second.dat,def,99,\r\n";

// A line shape around text, padded to 58 bytes: no line when the text holds
// a line break or a zero byte.
std::string Shape(const std::string& text) {
  return "\r\n; " + text + std::string(58 - text.size(), '_') + "\xAD\xAD";
}

// Content, 20 line shapes, and a second run of 20 shapes shifted by shift
// bytes that ends the data: each holds the other's opening in its text.
std::string TwentyOutOfStep(int shift) {
  std::string data(static_cast<size_t>(210 + 20 * 64), '_');
  for (int i = 0; i < 20; ++i) {
    for (int at : {210 - shift + 64 * i, 210 + 64 * i}) {
      data.replace(static_cast<size_t>(at), 4, "\r\n; ");
      data.replace(static_cast<size_t>(at + 62), 2, "\xAD\xAD");
    }
  }
  return data;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_make_seeds <corpus folder>\n");
    return 2;
  }
  gRoot = argv[1];
  mkdir(gRoot.c_str(), 0755);
  const TestKey& dev = DevelopmentKey();
  const TestKey second = MakeTestKey(2);
  const std::string one = SignContent(kIndex, {&dev});
  const std::string two = SignContent(kIndex, {&second, &dev});
  const std::string falseOpening = SignContent("text\r\n; a comment\r\n", {&dev});
  std::string many;
  for (int i = 0; i < 21; ++i) many += Line('A' + i);
  const std::string injected = one + Shape("\r\n1=old.dat,,140,");
  const std::string zeroText = one + Shape(std::string(1, '\0'));
  const std::string outOfStep = TwentyOutOfStep(20);

  // Scanner: three header bytes (chunk mode and size), then the data.
  Write("scan_stream", "signed_one", std::string("\x00\x40\x00", 3) + one);
  Write("scan_stream", "signed_two_split", std::string("\x01\x07\x00", 3) + two);
  Write("scan_stream", "false_opening", std::string("\x01\x10\x00", 3) + falseOpening);
  Write("scan_stream", "lines_only", std::string("\x00\x05\x01", 3) + many);
  Write("scan_stream", "partial", std::string("\x01\x03\x00", 3) + "abc\r\n; xyz");
  Write("scan_stream", "injected_line", std::string("\x01\x21\x00", 3) + injected);
  Write("scan_stream", "twenty_out_of_step", std::string("\x00\x63\x00", 3) + outOfStep);

  // Drivers: four header bytes (buffer size, policy), then the data.
  Write("check", "signed_one", std::string("\x00\x00\x10\x00", 4) + one);
  Write("check", "signed_two", std::string("\x00\x01\x00\x01", 4) + two);
  Write("check", "false_opening", std::string("\x00\x0b\x00\x00", 4) + falseOpening);
  Write("check", "bad_signature", std::string("\x00\x00\x00\x00", 4) +
                                      one.substr(0, one.size() - 10) + "AAAAAAAA\xAD\xAD");
  Write("check", "injected_line", std::string("\x00\x00\x10\x00", 4) + injected);
  Write("check", "zero_text", std::string("\x00\x23\x00\x00", 4) + zeroText);
  // Buffer sizes 65, 100, 4096 and one beyond the data.
  for (int size : {65, 100, 4096, 5064}) {
    const int raw = size - 65;
    Write("check", "twenty_out_of_step_" + std::to_string(size),
          std::string(1, '\0') + static_cast<char>(raw & 0xFF) + static_cast<char>(raw >> 8) +
              std::string(1, '\0') + outOfStep);
  }

  // File drivers: one policy byte, then the file's bytes.
  Write("check_file", "signed_one", std::string("\x00", 1) + one);
  Write("check_file", "signed_two", std::string("\x01", 1) + two);
  Write("check_file", "false_opening", std::string("\x00", 1) + falseOpening);
  Write("check_file", "bad_signature", std::string("\x00", 1) + one.substr(0, one.size() - 10) +
                                           "AAAAAAAA\xAD\xAD");
  const std::string signedLine = one.substr(one.size() - 64);
  Write("check_file", "twenty_two_lines", std::string("\x00", 1) + kIndex + many + signedLine);
  Write("check_file", "zero_text", std::string("\x00", 1) + zeroText);
  Write("check_file", "injected_line", std::string("\x00", 1) + injected);

  // Codec: text and bytes alike.
  Write("text_codec", "alphabet", std::string(kSignAlphabet, 64));
  Write("text_codec", "signature_text", one.substr(one.size() - 38, 36));
  Write("text_codec", "stray_character", std::string(kSignAlphabet, 9) + ";" + std::string(kSignAlphabet, 9));

  // Key loader: one form byte (even: byte form, odd: text after the tag).
  Write("load_key", "development_bytes", std::string(1, '\0') + dev.record);
  Write("load_key", "second_bytes", std::string(1, '\0') + second.record);
  Write("load_key", "development_text", std::string(1, '\1') + KeyRecordText(dev.record).substr(4));

  // [Bases] values.
  Write("bases_entry", "entry", "Sub/Main.DAT," + one.substr(one.size() - 60, 58) + "," +
                                    std::to_string(one.size()) + ",");
  Write("bases_entry", "size_forms", "a.dat,x, -12abc,rest,more");
  Write("bases_entry", "too_short", "a.dat,x,12");
  Write("bases_entry", "long_size", "a.dat,x,+00000000000000004294967296,");

  // Release sections: as the tool writes one, and near misses.
  Write("release_section", "written",
        kIndex + "[Release]\r\nSerial=12\r\nExpires=2027-06-30T00:00:00Z");
  Write("release_section", "serial_only", "[Release]\r\nSerial=18446744073709551615\r\n" + kIndex);
  Write("release_section", "second_section",
        kIndex + "[Release]\r\nSerial=1\r\n[release]\r\nSerial=2\r\n");
  Write("release_section", "loose_forms", kIndex + " [Release] \r\nSerial = 07\r\nExpires=2100-02-29T24:00:00Z");
  Write("release_section", "none", kIndex);

  // The tool's parsers: key files of both forms whose secret is zero (well
  // formed, but no key, so that no secret is committed), public records in
  // both forms, and index names.
  SecretKey zero;
  zero.identifier = "fuzzSeedWithNoRealSecret";
  Write("signing_parsers", "secret_key_zero", FormatSecretKey(zero));
  SecretText protectedZero;
  std::string problem;
  if (!ProtectSecretKey(zero, "fuzz seed", kDefaultScryptCost, &protectedZero, &problem)) {
    std::fprintf(stderr, "cannot protect the seed key: %s\n", problem.c_str());
    return 2;
  }
  Write("signing_parsers", "protected_key_zero", protectedZero.text);
  Write("signing_parsers", "public_bytes", second.record);
  Write("signing_parsers", "public_text", KeyRecordText(second.record) + "\n");
  Write("signing_parsers", "index_name", "sub/main.dat");
  Write("signing_parsers", "index_name_capital", "Sub/Main.DAT");

  // Paths: bytes below 0xC0 pick \ / a : . and blank by their value mod 8.
  Write("normalize", "drive_slashes", std::string("\x02\x03\x01\x02\x02\x01\x02\x01\x01\x02", 10));
  Write("normalize", "unc", std::string("\x00\x00\x00\x02\x00\x00\x02\x01\x00\x02", 10));
  Write("normalize", "slash_backslash", std::string("\x01\x00\x02\x01\x00\x00\x02", 7));
  // Strong triples: an identifier, then the lines of a run; and a record.
  uint8_t publicKey[kStrongPublicKeySize] = {7, 1, 2};
  uint8_t record[kStrongKeyRecordSize];
  SignMakeStrongKeyRecord(publicKey, record);
  const std::string identifier(reinterpret_cast<const char*>(record) + 12, kStrongIdentifierSize);
  uint8_t signature[kStrongSignatureSize];
  for (int i = 0; i < kStrongSignatureSize; ++i) signature[i] = static_cast<uint8_t>(i * 37);
  uint8_t triple[kStrongTripleLines][kSignLineSize];
  SignMakeStrongTriple(record + 12, signature, triple);
  const std::string tripleBytes(reinterpret_cast<const char*>(triple), sizeof triple);
  Write("strong_lines", "record", std::string(reinterpret_cast<const char*>(record), sizeof record));
  Write("strong_lines", "triple_after_legacy", identifier + one.substr(one.size() - 64) + tripleBytes);
  Write("strong_lines", "triple_reordered",
        identifier + tripleBytes.substr(64, 64) + tripleBytes.substr(0, 64) + tripleBytes.substr(128));
  return 0;
}
