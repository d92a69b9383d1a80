// Wide text in the system ANSI code page, only where that code page carries
// it exactly.
//
// A plain conversion fits characters the code page lacks to look-alikes
// (Ł to L, fullwidth A to A, fullwidth dots to dots), so a path would lead to
// another file than the one named. A form counts only when it converts back,
// character by character, to the very text it came from: that proof holds on
// every system, whereas the flag that turns the fitting off is unknown to the
// oldest ones.
#pragma once

#include <windows.h>

#include <climits>
#include <cstddef>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>

// True for a lead byte of the system ANSI code page. No ANSI code page has a
// lead byte below 0x80, so ASCII asks the platform nothing.
inline bool IsAnsiLeadByte(BYTE byte) { return (byte & 0x80) != 0 && IsDBCSLeadByte(byte) != 0; }

namespace exact_ansi_detail {

// Bytes of the ANSI character at text (left bytes remain): two for a lead
// byte with its trail byte, else one.
inline int CharSize(const char* text, int left) {
  return left >= 2 && IsAnsiLeadByte(static_cast<BYTE>(text[0])) ? 2 : 1;
}

// True when the size bytes of ansi convert back to exactly the wideLength
// units of wide. The text goes back in pieces that end on a character
// boundary, so that no lead byte is parted from its trail byte and a long
// text costs a few calls per kilobyte rather than one per character.
inline bool ConvertsBack(const char* ansi, int size, const wchar_t* wide, int wideLength) {
  constexpr int kPiece = 256;
  wchar_t back[kPiece];
  int matched = 0;
  for (int start = 0; start < size;) {
    int end = start;
    while (end < size && end - start < kPiece - 1) end += CharSize(ansi + end, size - end);
    const int units = MultiByteToWideChar(CP_ACP, 0, ansi + start, end - start, back, kPiece);
    if (units <= 0 || units > wideLength - matched) return false;
    if (std::memcmp(back, wide + matched, static_cast<size_t>(units) * sizeof(wchar_t)) != 0) {
      return false;
    }
    matched += units;
    start = end;
  }
  return matched == wideLength;
}

}  // namespace exact_ansi_detail

// Converts length units of wide (-1: through its terminator) into out, which
// holds capacity bytes, and returns the bytes written; 0 when the code page
// cannot carry the text exactly, out is too small or the platform refuses.
// With out null and capacity 0 it returns the bytes the form needs, which
// the converting call then proves exact or refuses. Empty text gives 0.
inline int WideToExactAnsi(const wchar_t* wide, int length, char* out, int capacity) {
  if (wide == nullptr || length == 0 || length < -1 || capacity < 0) return 0;
  if (out == nullptr && capacity != 0) return 0;
  const size_t measured = length == -1 ? std::wcslen(wide) + 1 : static_cast<size_t>(length);
  if (measured > static_cast<size_t>(INT_MAX)) return 0;
  const int wideLength = static_cast<int>(measured);
  // Without WC_NO_BEST_FIT_CHARS the used-default flag reports only what the
  // code page has no character for at all, not what it fitted: it catches
  // the first kind early, the conversion back catches both.
  BOOL usedDefault = FALSE;
  const int written =
      WideCharToMultiByte(CP_ACP, 0, wide, wideLength, out, capacity, nullptr, &usedDefault);
  if (written <= 0 || usedDefault) return 0;
  if (out == nullptr) return written;
  return exact_ansi_detail::ConvertsBack(out, written, wide, wideLength) ? written : 0;
}

// What ExactAnsiPath made of a path.
enum class ExactAnsi { kOk, kInexact, kNoMemory };

// The older family's way to a file named by a wide path: its ANSI form,
// exactly or not at all, since a look-alike names another file. Converts the
// terminated path into a block of allocate(bytes) that owner takes (a
// std::unique_ptr of the caller's release): kOk with owner holding the form,
// kInexact when the code page cannot carry it exactly, kNoMemory when
// allocate returns null. owner holds nothing but the form.
template <typename Owner, typename Allocate>
ExactAnsi ExactAnsiPath(const wchar_t* path, Allocate allocate, Owner& owner) {
  owner.reset();
  // A path of ordinary length converts once, into the stack; its proved form
  // is copied into the block. A longer one, or one refused there, is
  // measured first, which decides it exactly as a conversion would.
  char shortForm[2 * MAX_PATH];
  const int converted = WideToExactAnsi(path, -1, shortForm, static_cast<int>(sizeof shortForm));
  if (converted > 0) {
    owner.reset(static_cast<typename Owner::pointer>(allocate(static_cast<size_t>(converted))));
    if (!owner) return ExactAnsi::kNoMemory;
    std::memcpy(owner.get(), shortForm, static_cast<size_t>(converted));
    return ExactAnsi::kOk;
  }
  const int needed = WideToExactAnsi(path, -1, nullptr, 0);
  if (needed <= 0) return ExactAnsi::kInexact;
  owner.reset(static_cast<typename Owner::pointer>(allocate(static_cast<size_t>(needed))));
  if (!owner) return ExactAnsi::kNoMemory;
  if (WideToExactAnsi(path, -1, static_cast<char*>(owner.get()), needed) <= 0) {
    owner.reset();
    return ExactAnsi::kInexact;
  }
  return ExactAnsi::kOk;
}

// ExactAnsiPath with the form in a block from the heap.
inline ExactAnsi ExactAnsiPath(const wchar_t* path, std::unique_ptr<char[]>& owner) {
  return ExactAnsiPath(
      path, [](size_t count) { return new (std::nothrow) char[count]; }, owner);
}
