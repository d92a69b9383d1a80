#include "file_error.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "windows_family.h"

namespace {

struct MappingCase {
  uint32_t systemError;
  int code;
};

TEST(MapSystemError, FoldsEveryListedNumberAndRecordsBoth) {
  const MappingCase cases[] = {
      {0, 0},      {8, 3},      {14, 3},     {84, 3},     {1130, 3},   {39, 4},     {112, 4},
      {38, 6},     {2, 7},      {3, 8},      {15, 8},     {20, 8},     {55, 8},     {67, 8},
      {123, 8},    {161, 8},    {206, 8},    {1203, 8},   {1214, 8},   {32, 9},     {33, 9},
      {108, 9},    {19, 10},    {21, 13},    {23, 13},    {25, 13},    {27, 13},    {30, 13},
      {132, 13},   {267, 13},   {1006, 13},  {1117, 13},  {1126, 13},  {1127, 13},  {1128, 13},
      {1392, 13},  {1393, 13},  {50, 14},    {53, 14},    {54, 14},    {58, 14},    {64, 14},
      {70, 14},    {88, 14},    {1201, 14},  {1204, 14},  {1206, 14},  {1222, 14},  {6118, 14},
      {4, 15},     {5, 23},     {65, 23},
      // Numbers the table does not list.
      {87, 12},    {1, 12},     {183, 12},   {0xFFFFFFFFu, 12},
  };
  for (const MappingCase& c : cases) {
    SetLastFileError(-1);
    EXPECT_EQ(MapSystemError(c.systemError), c.code) << "error " << c.systemError;
    EXPECT_EQ(GetLastFileError(), c.code) << "error " << c.systemError;
    EXPECT_EQ(GetLastSystemError(), c.systemError);
  }
}

TEST(LastError, SystemErrorSurvivesSetLastFileError) {
  MapSystemError(87);
  SetLastFileError(FileError::BadPosition);
  EXPECT_EQ(GetLastFileError(), FileError::BadPosition);
  EXPECT_EQ(GetLastSystemError(), 87u);
}

TEST(IsNtFamily, MatchesTheFamilyWineWasAskedFor) {
  const char* family = std::getenv("QUARMEL_WINE_FAMILY");
  if (family == nullptr) GTEST_SKIP() << "family unknown outside CTest";
  EXPECT_EQ(IsNtFamily, std::strcmp(family, "win98") != 0);
  EXPECT_EQ(IsNtFamily, (GetVersion() & 0x80000000u) == 0);
}

}  // namespace
