// The trace stand-in: the lines it appends for each call, and the Windows
// meaning of %s in its wide format.
#include <gtest/gtest.h>

#include "bases_fixture.h"
#include "qntrace.h"

namespace {

TEST(TraceStandInTest, WritesOneEscapedLinePerCall) {
  BasesFolder folder;
  QNSTD::InitTrace();
  QNSTD::StartTrace(3, nullptr, 6);
  QNSTD::StartTrace(-1, "name", 0);
  QNSTD::Trace(0, L"Quarmel", L"%s|%d|%hs|%%|%ls|%c|%5s\n", L"C:\\b\\f.dat", 42, "narrow",
               L"wide", L'w', L"ab");
  QNSTD::Trace(2, L"M\tx", L"tab\there\r\n");
  QNSTD::Trace(0, L"Quarmel", L"%s\n", std::wstring(3000, L'z').c_str());
  QNSTD::StopTrace();
  QNSTD::DeinitTrace();
  const std::vector<std::string> expected = {
      "InitTrace",
      "StartTrace\t3\t(null)\t6",
      "StartTrace\t-1\tname\t0",
      "Trace\t0\tQuarmel\tC:\\\\b\\\\f.dat|42|narrow|%|wide|w|   ab\\n",
      "Trace\t2\tM\\tx\ttab\\there\\r\\n",
      "Trace\t0\tQuarmel\t" + std::string(3000, 'z') + "\\n",
      "StopTrace",
      "DeinitTrace",
  };
  EXPECT_EQ(folder.TraceLines(), expected);
}

TEST(TraceStandInTest, NonAsciiTextIsWrittenAsUtf8) {
  BasesFolder folder;
  QNSTD::Trace(0, L"Quarmel", L"lock file failed %s\n", L"C:\\b\u00e4se\\\u4e2d.dat");
  EXPECT_EQ(folder.TraceLines(),
            (std::vector<std::string>{
                "Trace\t0\tQuarmel\tlock file failed C:\\\\b\xc3\xa4se\\\\\xe4\xb8\xad.dat\\n"}));
}

}  // namespace
