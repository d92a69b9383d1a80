// The ANSI code page the index's text and names are read in, as a small
// table of conversions: the rules of index_text.h and listed_path.h are
// written once and take it as a parameter, the library passing the
// platform's conversion and the publisher's tool one of its own. Portable.
#pragma once

#include <string>
#include <string_view>

struct CodePage {
  const void* state;  // handed to each function
  // True when byte opens a two-byte character (its trail byte follows).
  bool (*isLeadByte)(const void* state, unsigned char byte);
  // The UTF-16 units of text, whole characters of the code page, into
  // wide; false when the conversion gives none.
  bool (*toWide)(const void* state, std::string_view text, std::u16string& wide);
  // wide in the code page into text, only when the code page carries every
  // unit exactly (never a look-alike nor a default character); false
  // otherwise.
  bool (*fromWide)(const void* state, std::u16string_view wide, std::string& text);
};

// Bytes of the character at text[at]: two for a lead byte with a byte after
// it, else one.
inline size_t CharacterSize(const CodePage& codePage, std::string_view text, size_t at) {
  return at + 1 < text.size() && codePage.isLeadByte(codePage.state, static_cast<unsigned char>(text[at]))
             ? 2
             : 1;
}
