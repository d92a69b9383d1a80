// Text helpers of the native and the Windows tests: bytes as hex, a whole
// file's bytes, and (Windows) ANSI text widened.
#pragma once

#include <cstddef>
#include <string>

// Lower-case hex, two digits a byte.
std::string Hex(const void* bytes, size_t count);
std::string Hex(const std::string& bytes);

// The whole file, or an empty string when it cannot be read.
std::string ReadWholeFile(const std::string& path);

#ifdef _WIN32
std::string ReadWholeFile(const std::wstring& path);

// ANSI text (the system code page) as UTF-16, zero characters included.
std::wstring Widen(const std::string& ansi);
#endif
