// The drivers' hashing of whole buffers, in the pieces ShaUpdate takes.
#include <cstring>

#include "sign.h"

namespace {

// ShaUpdate takes at most 32767 bytes a call.
constexpr int kHashPiece = 28672;

}  // namespace

void SignHashPieces(ShaContext* context, const void* bytes, int length) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  while (length > 0) {
    const int piece = length < kHashPiece ? length : kHashPiece;
    ShaUpdate(context, p, static_cast<int16_t>(piece));
    p += piece;
    length -= piece;
  }
}

int SignHashBuffer(ShaContext* context, const void* bytes, int length) {
  if (context == nullptr || bytes == nullptr || length < 0) return SignBadArgument;
  std::memset(context, 0, sizeof *context);
  ShaInit(context);
  SignHashPieces(context, bytes, length);
  ShaFinal(context);
  return SignOk;
}
