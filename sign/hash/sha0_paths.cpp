// The block compressions this library carries for SHA-0.
#include "sha0_internal.h"

BodyChoice<ShaCompressFunction, 2> g_shaCompress = {
    {{"Portable", BodyNeed::kNothing, ShaCompressBlocksPortable},
     {"ShaExtensions", BodyNeed::kShaExtensions, QUARMEL_X86_BODY(ShaCompressBlocksShaExt)}},
    {nullptr}};
