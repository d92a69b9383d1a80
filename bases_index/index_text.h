// The index's text as the profile rules read it, decoded once from the
// verified content bytes for the library and the publisher's tool alike.
//
// - Content that starts with the UTF-8 byte order mark (EF BB BF) is UTF-8
//   after it; with FF FE it is UTF-16 little-endian, with FE FF big-endian,
//   an odd last byte dropped. Such text is written in the code page: each
//   character the code page carries exactly as its bytes there, each other
//   one (a character outside the code page, a lone surrogate, a byte that
//   is no UTF-8) as '?', its offset recorded as inexact. A zero unit is a
//   zero byte, which ends a name or a value where it stands and nothing
//   else: the text after it is read as well.
// - Any other content is the text itself, bytes of the code page.
//
// Portable; the code page is a parameter (code_page.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "code_page.h"
#include "index_format.h"

struct IndexText {
  std::string_view content;  // the verified content, which must outlive the record
  bool decoded = false;      // the content had a byte order mark: the text is `text`
  std::string text;          // the decoded text, in the code page
  std::vector<uint32_t> inexact;  // offsets in the text of each '?' that stands for another character
};

// The text the profile rules read: the decoded one or the content itself.
std::string_view IndexTextView(const IndexText& text);

enum class IndexTextResult {
  Ok,
  NoConversion,  // the code page's conversion failed on plain ASCII: it is no usable code page
};

// Decodes content (the verified bytes before the signature lines) into out.
// Memory: none for text without a byte order mark; else at most the
// content's size, allocated once, and four bytes per inexact character.
// May throw std::bad_alloc.
IndexTextResult DecodeIndexText(std::string_view content, const CodePage& codePage, IndexText& out);

// True when span (a part of IndexTextView(text)) holds no inexact character
// and its bytes convert to UTF-16 and back to the very same bytes in the
// code page: a name that the code page reads as exactly what the index holds.
bool SpanDecodesExactly(const IndexText& text, std::string_view span, const CodePage& codePage);

// The [Bases] entries of text as ReadBasesEntries reads them, and past
// those the first entry whose name does not decode exactly ends the list
// the same way, as a BadEntry of the fault NameNotInCodePage: a check never
// opens what the code page makes of bytes it cannot read. May throw
// std::bad_alloc.
EntryListResult ReadListedEntries(const IndexText& text, const CodePage& codePage,
                                  std::vector<BasesEntry>& entries, int32_t* badNumber,
                                  EntryFault* fault);
