// Which names the index may list: exactly those the library can lock and
// look up. The library lowers A to Z, opens the path through the ANSI code
// page and refuses device names before the open; the lookup compares the
// final component as listed.
#pragma once

#include <string_view>

#include "device_names.h"

// Why name (as listed: components separated by backslashes) cannot be listed,
// as a sentence fragment ("a reserved Windows device name"); null when it
// can. Each component must be ASCII of 1 to 255 bytes without control characters,
// capital letters, commas, semicolons, slashes or the characters <>:"|?*, must
// not end in a dot or a blank, and must not name a device; the name must not
// start with a blank and must leave room in the value for the sign text and
// the size.
const char* ListedNameProblem(std::string_view name);
