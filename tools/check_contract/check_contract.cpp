#include "check_contract.h"

#include "check_outcomes.h"
#include "release_section.h"

int CheckExitStatus(int result, bool everyNameFound) {
  if (result != 0) return kCheckExitFailed;
  return everyNameFound ? kCheckExitPassed : kCheckExitNameNotFound;
}

const char* CheckResultMeaning(int code) {
  switch (code) {
    case 0: return "every listed base passed";
    case -1: return "bad argument";
    case -2: return "out of memory";
    case -3: return "the index or a base cannot be locked";
    case -6: return "a signature does not verify or its text differs";
    case -7: return "a base's size differs from the index";
    case -9: return "not found";
    case -11: return "the check was cancelled";
    default: return "unknown result";
  }
}

int FailureWordCode(const std::string& word) {
  if (word.empty()) return CheckOutcomeOf(CheckOutcome::Internal).code;
  for (const CheckOutcomeRow& row : kCheckOutcomes) {
    if (word == row.word) return row.code;
  }
  return CheckOutcomeOf(CheckOutcome::Internal).code;
}

std::string CheckReleaseWords(uint64_t serial, uint64_t expires) {
  return std::to_string(serial) +
         (expires == 0 ? ", no expiry" : ", expires " + FormatReleaseTime(expires));
}
