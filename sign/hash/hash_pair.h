// The legacy hash and SHA-256 over the same stream at once. A file that
// carries both kinds of signature needs both digests of its content; taking
// them in one pass lets the processor overlap the two compressions, whose
// instructions each wait mostly on their own previous results, instead of
// running one pass after the other: one body runs both where the processor
// has the SHA extensions, the two compressions go block by block in turn
// elsewhere (hash_pair_internal.h).
#pragma once

#include <cstddef>

#include "sha0.h"
#include "sha256.h"

// Leaves legacy and strong exactly as ShaUpdate and Sha256Update over the
// same bytes leave them (any length, any split). Whole blocks go to both
// hashes at once only while both contexts stand at the same offset within a
// block, as two streams that started together always do; otherwise it is
// the two updates one after the other.
void HashPairUpdate(ShaContext* legacy, Sha256Context* strong, const void* bytes, size_t length);
