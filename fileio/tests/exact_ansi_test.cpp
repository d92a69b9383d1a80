// The one conversion of wide paths and names to the ANSI code page: exact or
// nothing. Under code page 1252 a plain conversion fits the look-alikes below
// to ASCII, which would turn one folder or name into another.
#include "exact_ansi.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>

namespace {

// The ANSI form, or "(refused)"; measured first, as the callers do.
std::string Convert(const std::wstring& wide) {
  const int needed = WideToExactAnsi(wide.data(), static_cast<int>(wide.size()), nullptr, 0);
  if (needed <= 0) return "(refused)";
  std::string out(static_cast<size_t>(needed), '\0');
  const int written = WideToExactAnsi(wide.data(), static_cast<int>(wide.size()), &out[0], needed);
  if (written <= 0) return "(refused)";
  out.resize(static_cast<size_t>(written));
  return out;
}

TEST(WideToExactAnsi, CodePage1252KeepsWhatItCarriesAndRefusesLookAlikes) {
  ASSERT_EQ(GetACP(), 1252u) << "the look-alikes are those of code page 1252";
  const struct {
    const wchar_t* wide;
    std::string ansi;
  } cases[] = {
      {L"C:\\bases\\main.dat", "C:\\bases\\main.dat"},
      {L"caf\x00E9\\\x20AC.dat", "caf\xE9\\\x80.dat"},  // é and the euro sign are in 1252
      {L"\x0141" L"bases", "(refused)"},                   // Ł, fitted to L
      {L"\x0100" L"bases", "(refused)"},                   // Ā, fitted to A
      {L"\xFF21\xFF22", "(refused)"},                      // fullwidth AB
      {L"sub\\\xFF0E\xFF0E\\main.dat", "(refused)"},       // fullwidth .. leaves the folder
      {L"e\x0301.dat", "(refused)"},                       // a combining accent
      {L"\x4E00.dat", "(refused)"},                        // no form at all
      {L"\xD800.dat", "(refused)"},                        // a lone surrogate
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Convert(c.wide), c.ansi) << "case " << (&c - cases);
  }
  // Long text goes back in pieces: a look-alike far in is still seen.
  const std::wstring longName(1000, L'n');
  EXPECT_EQ(Convert(longName), std::string(1000, 'n'));
  EXPECT_EQ(Convert(longName.substr(0, 600) + L"\x0141" + longName.substr(601)), "(refused)");
}

TEST(WideToExactAnsi, TerminatorLengthAndRoom) {
  char out[8] = "xxxxxxx";
  EXPECT_EQ(WideToExactAnsi(L"abc", -1, nullptr, 0), 4) << "-1 counts the terminator";
  EXPECT_EQ(WideToExactAnsi(L"abc", -1, out, 4), 4);
  EXPECT_STREQ(out, "abc");
  EXPECT_EQ(WideToExactAnsi(L"abc", -1, out, 3), 0) << "no room for the terminator";
  EXPECT_EQ(WideToExactAnsi(L"a\0b", 3, out, 8), 3) << "a given length passes zero characters";
  EXPECT_EQ(std::string(out, 3), std::string("a\0b", 3));
  EXPECT_EQ(WideToExactAnsi(L"", 0, out, 8), 0);
  EXPECT_EQ(WideToExactAnsi(nullptr, -1, out, 8), 0);
  EXPECT_EQ(WideToExactAnsi(L"abc", -1, nullptr, 4), 0);
}

// The path helper the file calls of the older family share: the exact form
// in the caller's block, a refusal for a look-alike, and the caller's
// allocation failure as its own outcome.
TEST(ExactAnsiPath, FormLookAlikeAndNoMemory) {
  size_t asked = 0;
  auto allocate = [&asked](size_t bytes) {
    asked = bytes;
    return new (std::nothrow) char[bytes];
  };
  std::unique_ptr<char[]> form;
  ASSERT_EQ(ExactAnsiPath(L"C:\\bases\\caf\x00E9.dat", allocate, form), ExactAnsi::kOk);
  EXPECT_STREQ(form.get(), "C:\\bases\\caf\xE9.dat");
  EXPECT_EQ(asked, 18u) << "the form and its terminator";

  // Refused by the measure (no form at all) and by the conversion back (a
  // look-alike): the caller is left holding nothing either way.
  EXPECT_EQ(ExactAnsiPath(L"\x4E00.dat", allocate, form), ExactAnsi::kInexact);
  EXPECT_EQ(form, nullptr);
  form.reset(new char[1]);
  EXPECT_EQ(ExactAnsiPath(L"\x0141" L"bases", allocate, form), ExactAnsi::kInexact);
  EXPECT_EQ(form, nullptr);

  auto refuse = [](size_t) -> char* { return nullptr; };
  form.reset(new char[1]);
  EXPECT_EQ(ExactAnsiPath(L"main.dat", refuse, form), ExactAnsi::kNoMemory);
  EXPECT_EQ(form, nullptr);

  // The heap's own form.
  ASSERT_EQ(ExactAnsiPath(L"main.dat", form), ExactAnsi::kOk);
  EXPECT_STREQ(form.get(), "main.dat");
}

}  // namespace
