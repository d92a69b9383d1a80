// Work on many files spread over the cores, with everything a user sees
// (messages, the file that fails first, what is changed) in file order.
#pragma once

#include <cstddef>
#include <functional>

// The count --jobs defaults to: every core the process may run on.
unsigned AllCores();

// Runs work(i) for every i below count on up to jobs threads, and hands each
// finished i to done(i) on the calling thread, in order of i. done returns
// false to stop: no later work starts, and the call returns once the work
// already started has ended (done sees none of it). Work runs at most a few
// times jobs ahead of done, so that what it holds stays bounded. With one
// job, work(i) and done(i) alternate on the calling thread. work must not
// throw; an exception from done leaves after the threads are joined.
void RunInOrder(size_t count, unsigned jobs, const std::function<void(size_t)>& work,
                const std::function<bool(size_t)>& done);
