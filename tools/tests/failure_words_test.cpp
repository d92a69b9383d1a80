// The failure words a host may read are the rows of the one table of check
// outcomes: both headers, the README and the host-side check program name
// exactly its words (quarmel-sign check speaks through the table itself, the
// host kit's README takes its table from quarmelc.h).
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "check_outcomes.h"

namespace {

std::string ReadSource(const std::string& relative) {
  std::ifstream in(std::string(QUARMEL_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool IsWord(const std::string& text) {
  return !text.empty() && text.find_first_not_of("abcdefghijklmnopqrstuvwxyz-") == std::string::npos &&
         text.front() != '-' && text.back() != '-';
}

// The word that follows prefix at the start of a line, when after it come
// two blanks or more and then text (a list of words and their meanings).
std::set<std::string> ListedAtLineStart(const std::string& text, const std::string& prefix) {
  std::set<std::string> words;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    const size_t end = line.find("  ", prefix.size());
    const std::string word = line.substr(prefix.size(), end - prefix.size());
    if (end != std::string::npos && IsWord(word) && line.find_first_not_of(' ', end) != std::string::npos) {
      words.insert(word);
    }
  }
  return words;
}

// Each word that stands between open and close.
std::set<std::string> Enclosed(const std::string& text, const std::string& open, const std::string& close) {
  std::set<std::string> words;
  for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
    at += open.size();
    const size_t end = text.find(close, at);
    if (end == std::string::npos) break;
    const std::string word = text.substr(at, end - at);
    if (IsWord(word)) words.insert(word);
  }
  return words;
}

// The text from the first start to the first end after it.
std::string Between(const std::string& text, const std::string& start, const std::string& end) {
  const size_t from = text.find(start);
  if (from == std::string::npos) return std::string();
  return text.substr(from, text.find(end, from) - from);
}

TEST(FailureWords, EveryListNamesExactlyTheTablesWords) {
  std::set<std::string> table;
  for (const CheckOutcomeRow& row : kCheckOutcomes) {
    if (row.word[0] != '\0') table.insert(row.word);
  }
  ASSERT_EQ(table.size(), 20u);
  const struct Place {
    const char* file;
    std::set<std::string> words;
  } places[] = {
      {"include/quarmel.h", ListedAtLineStart(ReadSource("include/quarmel.h"), "//   ")},
      {"include/quarmelc.h", ListedAtLineStart(ReadSource("include/quarmelc.h"), "     ")},
      {"README.md", Enclosed(Between(ReadSource("README.md"), "answers a\nreason word", "after a passing"), "`", "`")},
      {"tools/quarmel_check/quarmel_check.cpp",
       Enclosed(ReadSource("tools/quarmel_check/quarmel_check.cpp"), "reason == L\"", "\"")},
  };
  for (const Place& place : places) EXPECT_EQ(place.words, table) << place.file;
}

TEST(FailureWords, RowsTheChecksRelyOn) {
  // Each word belongs to one code; the trace lines name bases, never the index.
  for (const CheckOutcomeRow& a : kCheckOutcomes) {
    for (const CheckOutcomeRow& b : kCheckOutcomes) {
      if (std::string(a.word) == b.word) {
        EXPECT_EQ(a.code, b.code) << a.word;
      }
    }
    EXPECT_EQ(a.tracePath != TracePath::None, a.recordPath == RecordPath::Base && a.outcome != CheckOutcome::BaseStore)
        << a.word;
    EXPECT_EQ(&CheckOutcomeOf(a.outcome), &a) << a.word;
  }
}

}  // namespace
