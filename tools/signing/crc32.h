// CRC-32 as zlib computes it (reflected polynomial 0xEDB88320), for the
// checksum line of private key files.
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t Crc32(const void* bytes, size_t length);
