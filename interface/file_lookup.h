// The file-name lookup over the bases a check left locked.
#pragma once

#include <string>
#include <string_view>

#include "tool_context.h"

// Quarmel_GetFullFileName behind the export: the first locked base, by
// entry number, whose final component equals fileName without regard to
// letter case (CaseFoldedName).
int GetFullFileName(ToolContext* context, const std::wstring& fileName, std::wstring& fullPath);

// ANSI text (the system code page) with its letters in upper case by that
// code page's map (LCMapStringA, LCMAP_UPPERCASE; A to Z alone when the
// platform refuses the map), as the platform compares file names. May throw
// std::bad_alloc.
std::string CaseFoldedAnsi(std::string_view ansi);

// CaseFoldedAnsi of name's exact ANSI form; empty for an empty name and for
// one the code page cannot carry exactly, which no locked base's name can
// equal. May throw std::bad_alloc.
std::string CaseFoldedName(const std::wstring& name);
