// Copies through a mapped view can fault: a page of the file may fail to come
// in (a network drive gone, a medium removed) and a write into a read-only
// view is an access violation. GuardedCopy turns such a fault into a result
// instead of ending the process.
#pragma once

#include <cstddef>

// Copies count bytes forward from source to destination. Returns true when
// the copy completed, false when an access violation or an in-page error was
// raised during it; the destination may then hold part of the bytes.
// Copies of exactly 1, 2, 4 or 8 bytes are single moves.
bool GuardedCopy(void* destination, const void* source, size_t count);
