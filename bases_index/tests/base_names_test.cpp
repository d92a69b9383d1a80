#include "base_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(IsReservedDeviceName, StemOfTheComponentAgainstTheTable) {
  const char* devices[] = {"con",   "CON",    "con.dat", "nul.tar.gz", "Aux",     "prn",
                           "com0",  "COM9",   "lpt1",    "LPT0.txt",   "conin$",  "CONOUT$.dat",
                           "clock$", "nul  .txt"};
  for (const char* name : devices) EXPECT_TRUE(IsReservedDeviceName(name)) << name;
  const char* others[] = {"console", "com10", "lpt", "com", "xcon", "con_", "", ".con", "conin",
                          " con"};
  for (const char* name : others) EXPECT_FALSE(IsReservedDeviceName(name)) << name;
}

TEST(ListedNameProblem, OnlyNamesTheLibraryCanLockAndFind) {
  const char* fine[] = {"main.dat", "sub\\deep\\a-b_c.d~1", "x"};
  for (const char* name : fine) EXPECT_EQ(ListedNameProblem(name), nullptr) << name;
  const std::string refused[] = {
      "",          " main.dat", "Main.dat",  "a,b",         "a;b",   "a/b",     "sub\\\\a",
      "sub\\",     "a.",        "a ",        "a\tb",        "a:b",   "a?b",     "caf\xE9",
      "conin$",    "sub\\con.dat", "conout$", std::string(5000, 'a'),
  };
  for (const std::string& name : refused) EXPECT_NE(ListedNameProblem(name), nullptr) << name;
}

}  // namespace
