// Hashing a handle's long content while a thread of its own reads the next
// chunk: overlapped reads do not exist on the older Windows family, a second
// thread does.
#pragma once

#include "file_source.h"

// The HashAheadFunction of a handle's source (file_source.h).
int HashReadingAhead(FileSource* source, ContentHash* hash, int contentLength, uint8_t* chunk,
                     int chunkSize, const std::atomic<int32_t>* stop,
                     const SignAllocator* allocator);
