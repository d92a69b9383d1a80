// The one contract of the two check programs, quarmel-check.exe (a host of
// the DLL) and quarmel-sign check (the publisher's native check): their
// exit statuses, the meaning of each result code, and the code that each
// failure word ends a check with. Their JSON output is the object that
// tools/check_result.schema.json describes. Portable: no platform header.
#pragma once

#include <cstdint>
#include <string>

// Exit statuses.
constexpr int kCheckExitPassed = 0;        // the check passed and every NAME was found
constexpr int kCheckExitFailed = 1;        // the check failed
constexpr int kCheckExitUsage = 2;         // usage error, input that cannot be read, no context
constexpr int kCheckExitNameNotFound = 3;  // the check passed but a NAME was not found

// The status of a check that ran: result is the library's result code.
int CheckExitStatus(int result, bool everyNameFound);

// The library's result code in a few words ("unknown result" for others).
const char* CheckResultMeaning(int code);

// The result code a check ends with when word decided it (the table of
// check_outcomes.h); -3, the code of "internal", for a word not in it.
int FailureWordCode(const std::string& word);

// A release as both programs print it after "release: serial ": the
// serial, then ", no expiry" or ", expires " and the expiry as the index
// writes it (expires is a FILETIME, 0 for none).
std::string CheckReleaseWords(uint64_t serial, uint64_t expires);

// The help text's paragraph on the exit statuses, the same in both programs
// (a literal, so that each joins it to its own help text).
#define QUARMEL_CHECK_EXIT_HELP                                                       \
  "Exit status: 0 the check passed and every NAME was found; 1 the check failed;\n" \
  "2 usage error, input that cannot be read or no context;\n"                        \
  "3 the check passed but a NAME was not found.\n"
