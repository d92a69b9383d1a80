// The point arithmetic's bodies this library carries.
#include "edwards25519_internal.h"

BodyChoice<EdwardsMulAddFunction, 2> g_edwardsMulAdd = {
    {{"Scalar", BodyNeed::kNothing, EdwardsMulAddBaseScalar},
     {"Avx2", BodyNeed::kAvx2, QUARMEL_X86_BODY(EdwardsMulAddBaseAvx2)}},
    {nullptr}};

BodyChoice<EdwardsEquationFunction, 2> g_edwardsEquation = {
    {{"Scalar", BodyNeed::kNothing, EdwardsEquationHoldsScalar},
     {"Avx2", BodyNeed::kAvx2, QUARMEL_X86_BODY(EdwardsEquationHoldsAvx2)}},
    {nullptr}};
