// A Windows ANSI code page on this system, through iconv (glibc's tables),
// as the index's rules take a code page (code_page.h): what the library
// reads under that code page, the publisher's tool reads here.
#pragma once

#include <memory>
#include <string>

#include "code_page.h"

struct IconvCodePage;

struct IconvCodePageClose {
  void operator()(IconvCodePage* page) const;
};
using IconvCodePageHandle = std::unique_ptr<IconvCodePage, IconvCodePageClose>;

// The code page a check assumes when the host's is not given.
constexpr unsigned kDefaultCodePage = 1252;

// The code page of that number (1252, 932, ...); null when iconv has no
// table of it.
IconvCodePageHandle OpenIconvCodePage(unsigned number);

// The rules' view of it, valid while the handle lives.
const CodePage& CodePageOf(const IconvCodePage& page);

// UTF-8 of the code page's text, which must convert (toWide); empty when
// it does not.
std::string Utf8OfCodePageText(const CodePage& codePage, std::string_view text);
