// qqwry-build on a CSV: what it refuses (its own input as output, characters the code page lacks,
// a header row, a file it cannot open) and why, leaving every file as it was.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/command_run.h"
#include "tests/support/database_image.h"

namespace {

namespace fs = std::filesystem;

using testing_support::Contents;
using Outcome = testing_support::CommandRun;

// Runs the qqwry-build executable through a shell and checks its exit status, its exact error text
// and the files left behind. GoogleTest constructs a new fixture for each test, so each has its
// own TempDirectory object; a test writes its CSVs there first, then calls Command, which changes
// into that directory so that bare file names work and reappear unchanged in the messages.
class CsvCommand : public ::testing::Test {
 protected:
  Outcome Command(const std::string& arguments) {
    // The shell parses the arguments unquoted, so one string can carry several; the directory and
    // program paths are in single quotes and must not contain one themselves.
    return testing_support::RunCaught(
        "cd '" + directory_.path().string() + "' && '" + QQWRY_BUILD + "' " + arguments,
        directory_.path());
  }
  testing_support::TempDirectory directory_;
};

constexpr const char* kCsv = "# start,end,country,area\n1.0.0.0,1.0.0.255,Z\xC3\xBCrich,\n";

TEST_F(CsvCommand, TheOutputMustNotBeTheInputUnderAnyName) {
  directory_.Write("in.csv", kCsv);
  // The directory has to exist for "./sub/../in.csv" to resolve.
  fs::create_directory(directory_.path() / "sub");
  fs::create_symlink("in.csv", directory_.path() / "link.csv");
  fs::create_hard_link(directory_.path() / "in.csv", directory_.path() / "hard.csv");
  // The hard link is the hardest case: it is no link to follow, so comparing resolved paths would
  // not reveal that it is the same file.
  for (const char* output : {"in.csv", "./sub/../in.csv", "link.csv", "hard.csv"}) {
    SCOPED_TRACE(output);
    const Outcome run = Command(std::string("--utf8 in.csv ") + output);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, std::string("qqwry-build: the output ") + output +
                           " is one of the inputs; writing it would destroy that input\n");
    // Checked in every round, because a refusal that came after opening the output could already
    // have emptied the input.
    EXPECT_EQ(Contents(directory_.path() / "in.csv"), kCsv);
  }
  // Through a link the other way round too.
  EXPECT_EQ(Command("--utf8 link.csv in.csv").status, 1);
  EXPECT_EQ(Contents(directory_.path() / "in.csv"), kCsv);
  // A different file is written as before.
  EXPECT_EQ(Command("--utf8 in.csv out.dat").status, 0);
}

TEST_F(CsvCommand, CharactersTheCodePageLacksAreRefusedUnlessReplacing) {
  directory_.Write("cities.csv",
                   "# start,end,country,area\n"
                   "1.0.0.0,1.0.0.255,Z\xC3\xBCrich,\n"
                   "2.0.0.0,2.0.0.255,\xE5\x8C\x97\xE4\xBA\xAC,\" (capital)\"\n");  // 北京
  const Outcome refused = Command("--code-page 1252 cities.csv out.dat");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "qqwry-build: cities.csv: line 3: the country \"\xE5\x8C\x97\xE4\xBA\xAC\" has "
            "characters that code page 1252 cannot hold (choose another with --code-page or "
            "--utf8, or --replace to write '?' for them)\n");
  // Must come before the later commands, which do write out.dat.
  EXPECT_FALSE(fs::exists(directory_.path() / "out.dat"));

  // A '?' of the text itself is no loss.
  directory_.Write("question.csv", "1.0.0.0,1.0.0.255,Where?,\n");
  EXPECT_EQ(Command("--code-page 1252 question.csv out.dat").status, 0);

  const Outcome replaced = Command("--code-page 1252 --replace cities.csv out.dat");
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  const std::string bytes = Contents(directory_.path() / "out.dat");
  // In code page 1252 ü is the single byte FC, not the UTF-8 pair C3 BC.
  EXPECT_NE(bytes.find("Z\xFCrich"), std::string::npos);
  // Two characters become two question marks, then a zero byte and the area. The explicit length,
  // 2 + 1 + 10 = 13, keeps the string from ending at that zero.
  EXPECT_NE(bytes.find(std::string("??\0 (capital)", 13)), std::string::npos);

  // Code page 936 holds both.
  EXPECT_EQ(Command("--code-page 936 cities.csv out.dat").status, 0);
}

TEST_F(CsvCommand, AHeaderRowIsRefusedWithAHint) {
  directory_.Write("header.csv", "start,end,country,area\n1.0.0.0,1.0.0.255,A,\n");
  const Outcome run = Command("--utf8 header.csv out.dat");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "qqwry-build: header.csv: line 1: addresses must be dotted (a.b.c.d, each part 0 to "
            "255); a header row must begin with # (a line starting with # is a comment)\n");
  // A number that is no address gets no such hint.
  directory_.Write("bad.csv", "1.0.0.300,1.0.0.255,A,\n");
  // Comparing the whole message proves that the header hint is absent; 300 fails only the range of
  // a part.
  EXPECT_EQ(Command("--utf8 bad.csv out.dat").err,
            "qqwry-build: bad.csv: line 1: addresses must be dotted (a.b.c.d, each part 0 to "
            "255)\n");
}

TEST_F(CsvCommand, CannotOpenSaysWhy) {
  const Outcome missing = Command("--utf8 /nonexistent/in.csv out.dat");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "qqwry-build: cannot open /nonexistent/in.csv: No such file or directory\n");
}

}  // namespace
