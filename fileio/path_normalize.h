// Normalisation of a joined bases path: the first slash becomes a backslash,
// and doubled backslashes collapse, except a leading pair (a UNC start).
#pragma once

#include <map>
#include <string>

using ReplacementTable = std::map<std::wstring, std::wstring>;

// For each entry in key order, replaces the first occurrence of the key.
void ApplyReplacements(std::wstring& text, const ReplacementTable& table);

void NormalizePath(std::wstring& path);
