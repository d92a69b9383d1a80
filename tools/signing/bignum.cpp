#include "bignum.h"

#include "group_params.h"

bool LoadSigningGroup(SigningGroup* group) {
  BIGNUM* p = nullptr;
  BIGNUM* q = nullptr;
  BIGNUM* g = nullptr;
  bool ok = BN_hex2bn(&p, kGroupPHex) != 0 && BN_hex2bn(&q, kGroupQHex) != 0 &&
            BN_hex2bn(&g, kGroupGHex) != 0;
  group->p.reset(p);
  group->q.reset(q);
  group->g.reset(g);
  return ok;
}

bool BignumToLittleEndian(const BIGNUM* v, uint8_t* out, int length) {
  return BN_bn2lebinpad(v, out, length) == length;
}
