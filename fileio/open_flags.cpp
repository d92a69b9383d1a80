#include "open_flags.h"

DecodedOpenFlags DecodeOpenFlags(uint32_t flags) {
  const bool writeMode = (flags & kOpenWrite) != 0;
  DecodedOpenFlags decoded;
  decoded.desiredAccess = (flags & 0xFu) << 28;
  const uint32_t shareByte = flags >> 24;
  if (shareByte != 0) {
    decoded.shareMode = shareByte >> 1;
  } else {
    decoded.shareMode = writeMode ? 0 : FILE_SHARE_READ;
  }
  const uint32_t disposition = (flags >> 16) & 0xFFu;
  if (disposition != 0) {
    decoded.creationDisposition = disposition;
  } else {
    decoded.creationDisposition = writeMode ? CREATE_ALWAYS : OPEN_EXISTING;
  }
  DWORD attributes;
  if (!writeMode) {
    attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE;
  } else if ((flags & kOpenTemporary) != 0) {
    attributes = FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE;
  } else {
    attributes = FILE_ATTRIBUTE_ARCHIVE;
  }
  attributes |= (flags & kOpenRandomAccess) != 0 ? FILE_FLAG_RANDOM_ACCESS : FILE_FLAG_SEQUENTIAL_SCAN;
  decoded.flagsAndAttributes = attributes;
  return decoded;
}
