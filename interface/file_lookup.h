// The file-name lookup over the bases a check left locked.
#pragma once

#include <string>

#include "tool_context.h"

// Quarmel_GetFullFileName behind the export.
int GetFullFileName(ToolContext* context, const std::wstring& fileName, std::wstring& fullPath);

