// The block compressions this library carries for SHA-256.
#include "sha256_internal.h"

BodyChoice<Sha256CompressFunction, 2> g_sha256Compress = {
    {{"Portable", BodyNeed::kNothing, Sha256CompressBlocksPortable},
     {"ShaExtensions", BodyNeed::kShaExtensions, QUARMEL_X86_BODY(Sha256CompressBlocksShaExt)}},
    {nullptr}};
