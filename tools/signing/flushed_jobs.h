// Work on many files that each writes one new file, spread over the cores
// as RunInOrder does, with the new files made durable together: a round of
// files is written first, then all of its new files are flushed at once.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "atomic_file.h"

// What write(i) of RunFlushedInOrder left: a new file to flush (open, not
// yet flushed), nothing (the file needs none), or a failure that ends the
// run at i.
struct WrittenFile {
  TempFile* temp = nullptr;
  bool failed = false;
};

// How many new files a round holds open at most with this descriptor limit.
size_t FlushRoundSize(unsigned long long descriptorLimit);

// Runs write(i) for every i below count on up to jobs threads, in rounds of
// FlushRoundSize files: every file of a round is written before any is
// flushed, then the round's new files are flushed on every job (SyncTemp)
// and named on the calling thread in order of i (NameAndCloseTemp), each
// just before done(i, flushProblem), flushProblem empty unless i's flush or
// naming failed. A flush never runs while a new
// file is made, and the round's writes reach the disk together. The first
// failed write in order of i ends its round there: done sees the files
// before it and i, no later file is written. done returns false to stop:
// done sees no later file, and the new files not yet handed to it stay
// unnamed, to be discarded by their owners.
void RunFlushedInOrder(size_t count, unsigned jobs, const std::function<WrittenFile(size_t)>& write,
                       const std::function<bool(size_t, const std::string&)>& done);
