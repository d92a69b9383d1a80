// The one rule from a name the index lists to the path a check opens, for
// the library, its lookup and the publisher's tool. Byte-level in the code
// page (code_page.h), a character at a time: the trail byte of a two-byte
// character (0x5C in many of code page 932's) is never a separator, a dot,
// a blank or a letter to lower.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "code_page.h"

// The name as the library appends it to its folder (which ends in a
// backslash): A to Z lowered, each slash a backslash, every run of
// backslashes one, none at the front (the folder's own ends the run), the
// blanks at the end dropped.
std::string HostNameOf(std::string_view listed, const CodePage& codePage);
// HostNameOf into out, whose block is kept when it is large enough.
void HostNameInto(std::string_view listed, const CodePage& codePage, std::string& out);

enum class ListedPathKind {
  File,    // the platform's open decides
  Device,  // the final component names a device (device_names.h), which is there in any folder
  NoFile,  // no open can find it: empty, ending in a separator, or holding a
           // control character or one of <>:"|?*
};

// What a host name (HostNameOf) can name, before any open.
ListedPathKind ListedPathKindOf(std::string_view hostName, const CodePage& codePage);

// The text after the last separator (backslash or slash) of path; all of it
// when it holds none.
std::string_view FinalComponentOf(std::string_view path, const CodePage& codePage);

// The components below the folder that the platform's open of a File host
// name lands on: split at the separators, the dots and blanks the platform
// drops from a component's end dropped, "." dropped, ".." taking the
// component before it away (or kept at the front, leaving the folder).
std::vector<std::string> OpenedComponents(std::string_view hostName, const CodePage& codePage);
