// Conversions between the system ANSI code page and wide strings, the one
// code page that paths and index values use.
#pragma once

#include <cstddef>
#include <string>

// length bytes of text; characters the code page cannot map become U+FFFD or
// the platform's substitute. May throw std::bad_alloc.
std::wstring AnsiToWide(const char* text, size_t length);
std::wstring AnsiToWide(const char* text);

// The profile reader's view of an index's bytes: text after a UTF-8 or
// UTF-16 byte order mark in the ANSI code page, each character it cannot
// carry exactly as '?' (never a look-alike); other text as it is (moved
// through, not copied). May throw std::bad_alloc.
std::string ProfileTextAsAnsi(std::string bytes);
