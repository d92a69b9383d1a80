// Conversions between the system ANSI code page and wide strings, the one
// code page that paths and index values use.
#pragma once

#include <cstddef>
#include <string>

#include "code_page.h"

// length bytes of text; characters the code page cannot map become U+FFFD or
// the platform's substitute. May throw std::bad_alloc.
std::wstring AnsiToWide(const char* text, size_t length);
std::wstring AnsiToWide(const char* text);
// AnsiToWide of length bytes of text appended to out, which is left as it
// was when they convert to nothing. May throw std::bad_alloc.
void AppendAnsiAsWide(std::wstring& out, const char* text, size_t length);

// The system ANSI code page as the index's rules take it (code_page.h): its
// lead bytes, its conversion to UTF-16, and the exact conversion back
// (exact_ansi.h), which refuses look-alikes and default characters.
const CodePage& SystemCodePage();
