// Linked into a fuzz target: the development strong key is in force for the
// whole run, so the drivers also require its triple.
#include "key_seams.h"

namespace {
const ScopedStrongKeys kStrongKeys;
}  // namespace
