// The file services: program directory, the ordinary-file test, positioned reads, arguments.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/command_line.h"
#include "platform/files.h"
#include "tests/support/database_image.h"

namespace {

using testing_support::TempDirectory;

TEST(ProgramDirectory, IsTheAbsoluteDirectoryOfThisExecutable) {
  const std::filesystem::path directory(platform::ProgramDirectory());
  EXPECT_TRUE(directory.is_absolute());
  EXPECT_TRUE(std::filesystem::is_directory(directory));
  // No separator at the end, so code that appends a file name to the directory has to add one
  // first.
  EXPECT_NE(directory.u16string().back(), platform::DirectorySeparator()[0]);
  bool found = false;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    // The running test binary serves as the marker. stem() drops an extension such as .exe, so the
    // same name matches with or without one.
    found = found || entry.path().stem() == "files_test";
  }
  EXPECT_TRUE(found);
}

TEST(OrdinaryFileName, OnlyOrdinaryFilesLiterally) {
  TempDirectory directory;
  const auto file = directory.Write("qqwry.dat", "x");
  // A file whose name really contains a question mark shows that the character is compared as
  // itself, not refused outright.
  directory.Write("a?c", "x");
  std::filesystem::create_directory(directory.path() / "folder.dat");
  const text::Text base = directory.path().u16string() + u"/";
  EXPECT_EQ(platform::OrdinaryFileName(file.u16string()), u"qqwry.dat");
  EXPECT_EQ(platform::OrdinaryFileName(base + u"folder.dat"), u"");
  EXPECT_EQ(platform::OrdinaryFileName(base + u"missing.dat"), u"");
  EXPECT_EQ(platform::OrdinaryFileName(base + u"qqwry.*"), u"");  // no wildcards
  EXPECT_EQ(platform::OrdinaryFileName(base + u"q?wry.dat"), u"");
  EXPECT_EQ(platform::OrdinaryFileName(base + u"a?c"), u"a?c");
  EXPECT_EQ(platform::OrdinaryFileName(u""), u"");
  // Length 11 is the 9 characters of the name, the NUL and the x. Without it the literal would end
  // at the NUL and name the existing file.
  EXPECT_EQ(platform::OrdinaryFileName(base + text::Text(u"qqwry.dat\0x", 11)), u"");
}

TEST(ReadOnlyFile, ReadsAtOffsetsWithinTheFile) {
  TempDirectory directory;
  const auto path = directory.Write("data.bin", "0123456789");
  platform::ReadOnlyFile file;
  ASSERT_TRUE(file.Open(path.u16string()));
  char buffer[8] = {};
  EXPECT_EQ(file.ReadAt(2, buffer, 3), 3u);
  EXPECT_EQ(std::string(buffer, 3), "234");
  EXPECT_EQ(file.ReadAt(8, buffer, 8), 2u);  // short at the end
  EXPECT_EQ(std::string(buffer, 2), "89");
  EXPECT_EQ(file.ReadAt(10, buffer, 8), 0u);
  // The offset is 2^64 - 3, and adding the 8 requested bytes wraps round to 5, so a bounds check
  // on that sum would place the read inside the 10-byte file.
  EXPECT_EQ(file.ReadAt(~std::uint64_t{0} - 2, buffer, 8), 0u);
  file.Close();
  // A closed file gives 0, the same as a read at the end, so the count alone does not tell the two
  // apart.
  EXPECT_EQ(file.ReadAt(0, buffer, 8), 0u);
}

TEST(ReadOnlyFile, RefusesWhatIsNotAnOrdinaryFile) {
  TempDirectory directory;
  const auto path = directory.Write("data.bin", "0123456789");
  platform::ReadOnlyFile file;
  // A failed open leaves nothing open, not even the file opened before it.
  ASSERT_TRUE(file.Open(path.u16string()));
  // Opening a directory read-only can succeed on POSIX systems, so the kind of file has to be
  // checked as well.
  EXPECT_FALSE(file.Open(directory.path().u16string()));
  EXPECT_FALSE(file.Open(directory.path().u16string() + u"/missing"));
  EXPECT_FALSE(file.Open(u""));
  char buffer[4] = {};
  EXPECT_EQ(file.ReadAt(0, buffer, sizeof buffer), 0u);
}

TEST(CommandLineArguments, JoinsEverythingAfterTheProgramName) {
  char program[] = "tracert-location";
  char host[] = "example.com";
  char extra[] = "-x";
  // As in main, the null pointer that ends the array is not part of the count passed.
  char* none[] = {program, nullptr};
  char* one[] = {program, host, nullptr};
  char* two[] = {program, host, extra, nullptr};
  EXPECT_EQ(platform::CommandLineArguments(1, none), u"");
  EXPECT_EQ(platform::CommandLineArguments(2, one), u"example.com");
  EXPECT_EQ(platform::CommandLineArguments(3, two), u"example.com -x");
}

}  // namespace
