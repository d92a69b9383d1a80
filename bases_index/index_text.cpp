#include "index_text.h"

#include <algorithm>

namespace {

constexpr char16_t kReplacement = 0xFFFD;  // in no ANSI code page: a byte that is no UTF-8
constexpr size_t kPieceUnits = 4096;       // units converted in one call

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Appends the code page's form of a piece of whole characters to out. A
// piece the code page cannot carry whole goes character by character, each
// one it cannot carry written '?' and recorded. False when not even plain
// ASCII converts.
bool AppendPiece(std::u16string_view piece, const CodePage& codePage, IndexText& out,
                 std::string& scratch) {
  scratch.clear();
  if (codePage.fromWide(codePage.state, piece, scratch)) {
    out.text += scratch;
    return true;
  }
  for (size_t at = 0; at < piece.size();) {
    const size_t units =
        at + 1 < piece.size() && IsHighSurrogate(piece[at]) && IsLowSurrogate(piece[at + 1]) ? 2 : 1;
    scratch.clear();
    if (codePage.fromWide(codePage.state, piece.substr(at, units), scratch)) {
      out.text += scratch;
    } else {
      if (piece[at] < 0x80) return false;
      out.inexact.push_back(static_cast<uint32_t>(out.text.size()));
      out.text += '?';
    }
    at += units;
  }
  return true;
}

// Collects UTF-16 units into pieces that end between characters.
struct PieceWriter {
  const CodePage& codePage;
  IndexText& out;
  std::u16string piece;
  std::string scratch;
  bool failed = false;

  void Add(char16_t unit) {
    // A full piece is written before a unit that does not complete a pair.
    if (piece.size() >= kPieceUnits && !(IsLowSurrogate(unit) && IsHighSurrogate(piece.back()))) {
      Flush();
    }
    piece += unit;
  }
  void Flush() {
    if (!failed && !piece.empty() && !AppendPiece(piece, codePage, out, scratch)) failed = true;
    piece.clear();
  }
};

// The next code point of UTF-8 text at at (advanced past it); kReplacement
// for a byte that starts no well-formed sequence (overlong forms,
// surrogates and values above U+10FFFF included), which is skipped alone.
char32_t NextUtf8(std::string_view text, size_t& at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t length = 0;
  char32_t value = 0;
  char32_t least = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, least = 0x10000;
  }
  if (length == 0 || at + length > text.size()) {
    ++at;
    return kReplacement;
  }
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) {
      ++at;
      return kReplacement;
    }
    value = value << 6 | (byte(at + i) & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++at;
    return kReplacement;
  }
  at += length;
  return value;
}

void DecodeUtf8(std::string_view text, PieceWriter& writer) {
  for (size_t at = 0; at < text.size() && !writer.failed;) {
    const char32_t value = NextUtf8(text, at);
    if (value < 0x10000) {
      writer.Add(static_cast<char16_t>(value));
    } else {
      writer.Add(static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10)));
      writer.Add(static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF)));
    }
  }
}

char16_t Utf16Unit(std::string_view text, size_t at, bool littleEndian) {
  const unsigned first = static_cast<unsigned char>(text[at]);
  const unsigned second = static_cast<unsigned char>(text[at + 1]);
  return static_cast<char16_t>(littleEndian ? second << 8 | first : first << 8 | second);
}

}  // namespace

std::string_view IndexTextView(const IndexText& text) {
  return text.decoded ? std::string_view(text.text) : text.content;
}

IndexTextResult DecodeIndexText(std::string_view content, const CodePage& codePage, IndexText& out) {
  out.content = content;
  out.decoded = false;
  out.text.clear();
  out.inexact.clear();
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(content[i]); };
  const bool utf8 = content.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF;
  const bool utf16 =
      content.size() >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF));
  if (!utf8 && !utf16) return IndexTextResult::Ok;

  out.decoded = true;
  PieceWriter writer{codePage, out, {}, {}};
  writer.piece.reserve(kPieceUnits + 1);
  if (utf8) {
    // No character takes more bytes in a code page than in UTF-8.
    out.text.reserve(content.size() - 3);
    DecodeUtf8(content.substr(3), writer);
  } else {
    const bool littleEndian = byte(0) == 0xFF;
    // An ASCII unit takes one byte in a code page, any other at most two.
    size_t bound = 0;
    for (size_t at = 2; at + 1 < content.size(); at += 2) {
      bound += Utf16Unit(content, at, littleEndian) < 0x80 ? 1 : 2;
    }
    out.text.reserve(bound);
    for (size_t at = 2; at + 1 < content.size() && !writer.failed; at += 2) {
      writer.Add(Utf16Unit(content, at, littleEndian));
    }
  }
  writer.Flush();
  if (writer.failed) {
    out.text.clear();
    out.inexact.clear();
    return IndexTextResult::NoConversion;
  }
  return IndexTextResult::Ok;
}

bool SpanDecodesExactly(const IndexText& text, std::string_view span, const CodePage& codePage) {
  if (!text.inexact.empty()) {
    const std::string_view whole = IndexTextView(text);
    const uint32_t begin = static_cast<uint32_t>(span.data() - whole.data());
    const auto next = std::lower_bound(text.inexact.begin(), text.inexact.end(), begin);
    if (next != text.inexact.end() && *next < begin + span.size()) return false;
  }
  // ASCII is itself in every code page.
  if (std::all_of(span.begin(), span.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return true;
  }
  std::u16string wide;
  std::string back;
  return codePage.toWide(codePage.state, span, wide) && codePage.fromWide(codePage.state, wide, back) &&
         back == span;
}

EntryListResult ReadListedEntries(const IndexText& text, const CodePage& codePage,
                                  std::vector<BasesEntry>& entries, int32_t* badNumber,
                                  EntryFault* fault) {
  const EntryListResult read = ReadBasesEntries(IndexTextView(text), entries, badNumber, fault);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (SpanDecodesExactly(text, entries[i].name, codePage)) continue;
    *badNumber = entries[i].number;
    *fault = EntryFault::NameNotInCodePage;
    entries.resize(i);
    return EntryListResult::BadEntry;
  }
  return read;
}
