// The module's profile reader against the platform's GetPrivateProfileStringA
// on one corpus: what the tool writes, texts that vary each rule, generated
// texts, and the seeds of the fuzz target (the folder given as argument).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ansi_text.h"
#include "index_format.h"
#include "index_text.h"
#include "profile_reader.h"

namespace {

// Set by main before the tests run. While it is empty, SeedTexts returns nothing and the FuzzSeeds
// test fails.
std::string g_seedFolder;

// Makes a failing text readable in the message. The backslash is escaped too, so that \x in the
// output can only mean an escaped byte; byte 0xE9 becomes \xe9. The loop takes unsigned char
// because a negative char would index kHex out of range.
std::string Printable(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// A file name the platform reader has not seen: it keeps files it has read.
std::string FreshPath() {
  // The process id keeps parallel runs apart and the counter keeps the texts of one run apart.
  static int counter = 0;
  char folder[MAX_PATH];
  GetTempPathA(sizeof folder, folder);
  return std::string(folder) + "qprofile_" + std::to_string(GetCurrentProcessId()) + "_" +
         std::to_string(counter++) + ".ini";
}

std::vector<std::string> ToolTexts() {
  const std::string text(58, 'k');
  std::vector<std::string> texts;
  std::string section;
  WriteBasesSection({{"main.dat", text, 1234}, {"sub\\other.dat", text, 99}}, section);
  texts.push_back(section + "\r\n; " + text + "\x0d\x0a");
  WriteBasesSection({}, section);
  texts.push_back(section + "\r\n; " + text + "\r\n");
  return texts;
}

// Widens each byte to one 16-bit unit with a zero high byte, after the matching byte order mark.
// 'A' becomes 41 00 in little endian and 00 41 in big endian. This holds for text whose bytes
// equal their code points, as in the ASCII sample passed here.
std::string Utf16(const std::string& text, bool littleEndian) {
  std::string out = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
  for (char c : text) out += littleEndian ? std::string{c, '\0'} : std::string{'\0', c};
  return out;
}

// Each text bends one rule or a few related ones. Texts with a zero byte are built with an
// explicit length, since a plain literal would end at the zero.
std::vector<std::string> RuleTexts() {
  // Values are placed around the limit: exactly full, one and three bytes over, and quoted so that
  // either the content or only the quotes pass it.
  const std::string fits(kProfileValueMaxBytes, 'v');
  const std::string plain = "[Bases]\r\n0=a,t,1,\r\n1= \"b,t,1,\" \r\n";
  return {
      "\xEF\xBB\xBF" + plain,
      "\xEF\xBB\xBF[Bases]\r\n0=caf\xC3\xA9,t,1,\r\n",
      Utf16(plain, true),
      Utf16(plain, false),
      "[bases]\r\n0=a,t,1,\r\n",
      "[BASES]\n0=a,t,1,\n1=b,t,2,\n",
      "  [Bases]  \n  0  =  a,t,1,  \n1\t=\tb,t,2,\t\n",
      "[ Bases ]\n0=a,t,1,\n",
      "[Bases]x\n0=a,t,1,\n",
      "[Bases]]\n0=a,t,1,\n",
      "[Bases\n0=a,t,1,\n",
      "[Bases]\n0=\"a,t,1,\"\n1='b,t,1,'\n2=\"c,t,1,'\n3=\"\n4=''\n5=\" x \"\n",
      "[Bases]\n0=a,t,1,\n0=b,t,1,\n",
      "[Bases]\n0\n0=b,t,1,\n",
      "[Bases]\n0=a,t,1,\n[Other]\n1=b,t,1,\n[Bases]\n1=c,t,1,\n",
      "0=before,t,1,\n[Bases]\n1=b,t,1,\n",
      "[Bases]\n;0=c,t,1,\n0=a,t,1,\n; comment\n1=b,t,1,\n",
      "[Bases]\r0=a,t,1,\r1=b,t,1,\r",
      "[Bases]\r0=a,t,1,\r1=b,t,1,\n2=c,t,1,\r3=d,t,1,",
      "[Bases]\r\n0=a,t,1,\n1=b,t,1,\r\n2=c,t,1,\r",
      "[Bases]\n00=a,t,1,\n+1=b,t,1,\n0=c,t,1,\n",
      std::string("[Bases]\n0=a\0b,t,1,\n1\0x=c,t,1,\n", 28),
      std::string("[Bas\0es]\n0=a,t,1,\n", 18),
      "[Bases]\n0=\x1A a,t,1, \x1A\n1=\xA0 b,t,1,\xA0\n2=\x1C\x1D\x1E\x1F c,t,1,\x1F\n",
      "[Bases]\n0=\x0B\x0C a,t,1,\x0B\n",
      "[Bases]\n0=" + fits + "\n1=" + fits + "x\n2=\"" + fits + "\"\n3=\"" + fits.substr(1) +
          "\"\n4=\"" + fits + "xy\"\n5=" + fits + "xxx\n",
      "[Bases]\n0=\n1=b,t,1,\n",
      "[Release]\nSerial=12\nExpires = \"2030-01-01\"\n[Bases]\n0=a,t,1,\n",
  };
}

// Texts from a small alphabet of the bytes the rules turn on.
std::vector<std::string> GeneratedTexts() {
  static const char kAlphabet[] = "[]Bases=;012 \t\r\n\"',x\x1A\xA0\x1F";
  // Leaves out the literal's closing zero; zero bytes come from their own branch below.
  const size_t alphabetSize = sizeof kAlphabet - 1;
  // A fixed start value gives the same 300 texts on each run, so a failure can be repeated.
  uint32_t state = 12345;
  const auto next = [&state] {
    state = state * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so they are dropped.
    return state >> 8;
  };
  std::vector<std::string> texts;
  for (int i = 0; i < 300; ++i) {
    std::string text;
    // Counts picks, from 0 to 119, not bytes: one pick can add a whole section header of 9 bytes.
    const size_t length = next() % 120;
    for (size_t j = 0; j < length; ++j) {
      const uint32_t pick = next() % 16;
      // Whole headers and numbered keys are mixed in because single random characters would seldom
      // form them, and most texts would then hold nothing to find.
      if (pick == 0) {
        text += "\n[Bases]\n";
      } else if (pick == 1) {
        text += std::to_string(next() % 4) + "=";
      } else if (pick == 2) {
        text += '\0';
      } else {
        text += kAlphabet[next() % alphabetSize];
      }
    }
    texts.push_back(text);
  }
  return texts;
}

std::vector<std::string> SeedTexts() {
  std::vector<std::string> texts;
  if (g_seedFolder.empty()) return texts;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((g_seedFolder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return texts;
  do {
    // Also skips the "." and ".." entries.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    // Binary mode keeps CR LF pairs as they are; line ends are among the rules compared.
    std::ifstream in(g_seedFolder + "\\" + found.cFileName, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    texts.push_back(bytes.str());
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return texts;
}

// Every key 0 to N+1 of [Bases] (N the number of lines), and a few keys of
// another section, read both ways.
void Compare(const std::string& text) {
  // Text with a byte order mark reaches the module as the library hands it
  // over: in the ANSI code page.
  IndexText decoded;
  ASSERT_EQ(DecodeIndexText(text, SystemCodePage(), decoded), IndexTextResult::Ok);
  const std::string_view ansi = IndexTextView(decoded);
  const std::string path = FreshPath();
  {
    std::ofstream out(path, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  size_t lines = 1;
  for (char c : text) lines += c == '\n' || c == '\r';
  std::vector<std::pair<std::string, std::string>> questions;
  for (size_t n = 0; n <= lines + 1; ++n) questions.emplace_back("Bases", std::to_string(n));
  questions.emplace_back("bases", "0");
  questions.emplace_back("Release", "Serial");
  questions.emplace_back("Release", "expires");
  std::vector<char> buffer(kProfileValueLimit + 1);
  for (const auto& q : questions) {
    std::fill(buffer.begin(), buffer.end(), '\0');
    GetPrivateProfileStringA(q.first.c_str(), q.second.c_str(), "", buffer.data(),
                             kProfileValueLimit, path.c_str());
    const std::string platform(buffer.data());
    const ProfileValue module = ReadProfileValue(ansi, q.first, q.second);
    EXPECT_EQ(module.text, platform) << "[" << q.first << "] " << q.second << " in \""
                                     << Printable(text) << "\"";
  }
  DeleteFileA(path.c_str());
}

TEST(ProfileReaderDifferential, ToolWrittenTexts) {
  for (const std::string& text : ToolTexts()) Compare(text);
}

TEST(ProfileReaderDifferential, EachRule) {
  for (const std::string& text : RuleTexts()) Compare(text);
}

TEST(ProfileReaderDifferential, GeneratedTexts) {
  for (const std::string& text : GeneratedTexts()) Compare(text);
}

TEST(ProfileReaderDifferential, FuzzSeeds) {
  const std::vector<std::string> seeds = SeedTexts();
  // Without this check a wrong or missing folder would pass as zero comparisons.
  EXPECT_FALSE(seeds.empty()) << "no seeds in " << g_seedFolder;
  for (const std::string& text : seeds) Compare(text);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // InitGoogleTest has already removed its own flags from argv, so the first argument left is the
  // folder.
  if (argc > 1) g_seedFolder = argv[1];
  return RUN_ALL_TESTS();
}
