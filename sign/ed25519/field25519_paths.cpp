// The field bodies this library carries.
#include "field25519_internal.h"

BodyChoice<FieldMulFunction, 2> g_fieldMul = {
    {{"Portable", BodyNeed::kNothing, FieldMulPortable},
     {"Sse41", BodyNeed::kSse41, QUARMEL_X86_BODY(FieldMulSse41)}},
    {nullptr}};

BodyChoice<FieldSquareFunction, 2> g_fieldSquare = {
    {{"Portable", BodyNeed::kNothing, FieldSquarePortable},
     {"Sse41", BodyNeed::kSse41, QUARMEL_X86_BODY(FieldSquareSse41)}},
    {nullptr}};
