// The database builder: CSV reading, the rules ranges must keep, the file layout and its writing.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/database_image.h"
#include "tests/support/location_fixture.h"
#include "tools/dbbuild/database_builder.h"

namespace {

using dbbuild::Range;

// The text is passed as a std::string so that a NUL inside a row reaches the reader.
bool Read(const std::string& csv, std::vector<Range>* ranges, std::string* error) {
  std::istringstream in(csv);
  return dbbuild::ReadCsv(in, ranges, error);
}

TEST(ReadCsv, ReadsRowsQuotesCommentsAndLineEnds) {
  std::vector<Range> ranges;
  std::string error;
  // The last row has no line end and must still be read.
  ASSERT_TRUE(Read("# comment\n"
                   "1.2.3.4,1.2.3.255,Land,Town\r\n"
                   "\n"
                   "10.0.0.0,10.255.255.255,\"Private, use\",\" (say \"\"hi\"\")\"\n"
                   "0.0.0.0,0.0.0.0,,\n"
                   "255.255.255.255,255.255.255.255,\"two\nlines\",\xE4\xB8\xAD",
                   &ranges, &error))
      << error;
  // The comment and the blank line make no range, and the line break inside quotes does not start
  // a new row.
  ASSERT_EQ(ranges.size(), 4u);
  // The first part of an address is its highest byte, so the numeric order of the values is the
  // order of the addresses.
  EXPECT_EQ(ranges[0].start, 0x01020304u);
  EXPECT_EQ(ranges[0].end, 0x010203FFu);
  EXPECT_EQ(ranges[0].area, "Town");  // the CR of a CRLF line end is not kept
  EXPECT_EQ(ranges[1].country, "Private, use");
  // Inside quotes a blank at the start is kept and a doubled quote stands for one.
  EXPECT_EQ(ranges[1].area, " (say \"hi\")");
  EXPECT_EQ(ranges[2].country, "");
  EXPECT_EQ(ranges[2].area, "");
  EXPECT_EQ(ranges[3].start, 0xFFFFFFFFu);
  EXPECT_EQ(ranges[3].country, "two\nlines");
  EXPECT_EQ(ranges[3].area, "\xE4\xB8\xAD");  // bytes kept as they are
}

TEST(ReadCsv, RejectsMalformedRowsNamingTheLine) {
  const char* bad[] = {
      "1.2.3.4,1.2.3.5,a\n",               // three fields
      "1.2.3.4,1.2.3.5,a,b,c\n",           // five
      "1.2.3,1.2.3.5,a,b\n",               // three parts
      "1.2.3.256,1.2.4.0,a,b\n",           // a part above 255
      "1.2.3.4,1.2.3.x,a,b\n",
      " 1.2.3.4,1.2.3.5,a,b\n",
      "1.2.3.5,1.2.3.4,a,b\n",             // ends before it starts
      "1.2.3.4,1.2.3.5,\"open,b\n",        // unterminated quote
  };
  for (const char* row : bad) {
    std::vector<Range> ranges;
    std::string error;
    EXPECT_FALSE(Read(std::string("# first\n") + row, &ranges, &error)) << row;
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
  }
}

TEST(ReadCsv, StringsMustBeUtf8WithoutNul) {
  const struct {
    // A std::string with its length, 22 bytes for the last row, carries the NUL that a const char*
    // would end at.
    std::string row;
    const char* error;
  } cases[] = {
      {"1.2.3.4,1.2.3.5,\xD6\xD0,b\n", "line 2: the country is not UTF-8 text"},
      {"1.2.3.4,1.2.3.5,a,\xE4\xB8\n", "line 2: the area is not UTF-8 text"},  // cut short
      {std::string("1.2.3.4,1.2.3.5,a,b\0c\n", 22), "line 2: the area holds a NUL byte"},
  };
  for (const auto& c : cases) {
    std::vector<Range> ranges;
    std::string error;
    EXPECT_FALSE(Read("# first\n" + c.row, &ranges, &error)) << c.row;
    EXPECT_EQ(error, c.error);
  }
}

TEST(ReadCsv, RangesKeepTheirLines) {
  std::vector<Range> ranges;
  std::string error;
  ASSERT_TRUE(Read("# head\n1.0.0.0,1.0.0.9,a,\n\n2.0.0.0,2.0.0.9,\"b\nc\",\n3.0.0.0,3.0.0.0,d,\n",
                   &ranges, &error))
      << error;
  ASSERT_EQ(ranges.size(), 3u);
  EXPECT_EQ(ranges[0].line, 2u);
  EXPECT_EQ(ranges[1].line, 4u);  // a quoted line break belongs to the row that starts here
  EXPECT_EQ(ranges[2].line, 6u);
}

// Each reason the ranges cannot make a database has its own message, naming the range.
TEST(CheckRanges, NamesTheRangeAndTheReason) {
  const struct {
    const char* situation;
    std::vector<Range> ranges;
    const char* error;
  } cases[] = {
      {"overlap, from a CSV",
       {{0x01000000, 0x010000FF, "A", "", 3}, {0x010000F0, 0x01000FFF, "B", "", 7}},
       "line 7: the range starting at 1.0.0.240 overlaps the range 1.0.0.0-1.0.0.255 of line 3"},
      {"overlap found after sorting",
       {{0x02000000, 0x020000FF, "B", ""}, {0x01000000, 0x02000000, "A", ""}},
       "range 2.0.0.0-2.0.0.255: the range starting at 2.0.0.0 overlaps the range "
       "1.0.0.0-2.0.0.0"},
      {"the same start twice", {{5, 5, "A", "", 1}, {5, 9, "B", "", 2}},
       "line 2: the range starting at 0.0.0.5 overlaps the range 0.0.0.5-0.0.0.5 of line 1"},
      {"ends before it starts", {{0x01000009, 0x01000001, "A", ""}},
       "range 1.0.0.9-1.0.0.1: the range ends before it starts"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(dbbuild::CheckRanges(c.ranges, &error)) << c.situation;
    EXPECT_EQ(error, c.error) << c.situation;
    std::string buildError;
    // BuildDatabase has to refuse the same ranges with the same message. An empty string is its
    // sign of failure.
    EXPECT_EQ(dbbuild::BuildDatabase(c.ranges, &buildError), "") << c.situation;
    EXPECT_EQ(buildError, c.error) << c.situation;
  }
  std::string error;
  // Ranges may touch, as 9 and 10 do, and may leave gaps. The last address, 0xFFFFFFFF, is valid,
  // so adding 1 to an end in 32 bits would wrap to 0 here.
  EXPECT_TRUE(dbbuild::CheckRanges({{0, 9, "A", ""}, {10, 10, "B", ""}, {0xFFFFFFFF, 0xFFFFFFFF,
                                                                         "C", ""}},
                                   &error))
      << error;
}

TEST(BuildDatabase, HeaderAndIndexDescribeTheSortedRanges) {
  // The ranges go in descending order, so the checks below hold only if the builder sorts them.
  const std::string bytes = dbbuild::BuildDatabase({
      {0x02000000, 0x020000FF, "B", ""},
      {0x01000000, 0x010000FF, "A", ""},
  });
  // Reads four bytes, lowest first. The cast to unsigned char keeps bytes above 7F from being
  // sign-extended into the higher bits.
  const auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
  };
  // The file begins with the offsets of the first and the last index entry. The second is where
  // the last entry starts, not where the index ends.
  const std::uint32_t first = u32(0);
  const std::uint32_t last = u32(4);
  // An index entry takes 7 bytes, a 4-byte start address and a 3-byte record offset, so two
  // entries lie 7 apart. The index closes the file, which therefore ends 7 bytes after the last
  // entry's start.
  EXPECT_EQ(last - first, 7u);
  EXPECT_EQ(bytes.size(), last + 7u);
  EXPECT_EQ(u32(first), 0x01000000u);
  EXPECT_EQ(u32(last), 0x02000000u);
  // The offset has only three bytes; the fourth byte read here already belongs to the next entry,
  // and the mask removes it.
  const std::uint32_t record = u32(first + 4) & 0xFFFFFF;
  // A record starts with the range's end address in four bytes, and the country follows at once.
  EXPECT_EQ(u32(record), 0x010000FFu);
  EXPECT_EQ(bytes[record + 4], 'A');
}

TEST(BuildDatabase, RefusesWhatNeedsOffsetsBeyondThreeBytes) {
  // Distinct 1000-byte strings: 17,000 of them pass 16 MiB.
  std::vector<Range> ranges;
  for (std::uint32_t k = 0; k < 17000; ++k) {
    // The number in front makes each country different, so sharing equal strings cannot shrink the
    // file: 17,000 * 1,000 bytes alone exceed the 16,777,216 that three bytes can address. Single
    // odd addresses keep the ranges from overlapping.
    ranges.push_back({k * 2 + 1, k * 2 + 1, std::to_string(k) + std::string(1000, 'x'), ""});
  }
  // The error argument may be left out, and the refusal must work without it.
  EXPECT_EQ(dbbuild::BuildDatabase(ranges), "");
  std::string error;
  EXPECT_EQ(dbbuild::BuildDatabase(ranges, &error), "");
  EXPECT_EQ(error, "too large: 17000 ranges need offsets beyond the format's 16 MiB");
  ranges.resize(1000);
  // The first 1,000 of the same ranges take about 1 MB and are accepted, so size was the reason
  // for the refusal.
  EXPECT_NE(dbbuild::BuildDatabase(ranges), "");
}

// The file at the output path is whole at every moment: the old one until the new one is
// complete, and never a part when writing fails.
TEST(WriteDatabase, ReplacesTheFileWholeOrLeavesItAlone) {
  namespace fs = std::filesystem;
  testing_support::TempDirectory directory;
  const fs::path path = directory.Write("out.dat", "old contents");
  const std::vector<Range> good = {{0x01000000, 0x010000FF, "A", "a"}};
  const auto contents = [&] {
    // Binary mode, because a text-mode read could change bytes on some systems and spoil the
    // comparison with the built database.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // Lists the directory so that a temporary file left beside the output shows up as a second name.
  const auto files = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory.path())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  };

  std::string error;
  // Address 9 belongs to both ranges. The refusal has to come before the output is touched.
  EXPECT_FALSE(dbbuild::WriteDatabase(path.string(), {{5, 9, "A", "", 1}, {9, 9, "B", "", 2}},
                                      &error));
  EXPECT_EQ(error,
            "line 2: the range starting at 0.0.0.9 overlaps the range 0.0.0.5-0.0.0.9 of line 1");
  EXPECT_EQ(contents(), "old contents");

  ASSERT_TRUE(dbbuild::WriteDatabase(path.string(), good, &error)) << error;
  EXPECT_EQ(contents(), dbbuild::BuildDatabase(good));
  EXPECT_EQ(files(), std::vector<std::string>{"out.dat"});  // no temporary file is left

  // A path inside an ordinary file cannot be written, whoever runs the test.
  const fs::path blocked = path / "sub.dat";
  EXPECT_FALSE(dbbuild::WriteDatabase(blocked.string(), good, &error));
  // A match at position 0 makes this a test of the prefix; the reason after the colon is left
  // open.
  EXPECT_EQ(error.rfind("cannot write " + blocked.string() + ": ", 0), 0u) << error;
  EXPECT_EQ(contents(), dbbuild::BuildDatabase(good));
  EXPECT_EQ(files(), std::vector<std::string>{"out.dat"});
}

TEST(LocationDatabaseFixture, RefusesWhatTheCommandRefuses) {
  try {
    testing_support::LocationDatabase database({{10, 20, "A", ""}, {15, 30, "B", ""}});
    // Reached only if the constructor did not throw. Without it the test would pass when the
    // overlap of 15 to 20 went unnoticed.
    ADD_FAILURE() << "an overlapping fixture was written";
  } catch (const std::runtime_error& refused) {
    EXPECT_NE(std::string(refused.what()).find("overlaps"), std::string::npos) << refused.what();
  }
}

}  // namespace
