// The database builder's CSV reading and file layout.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/dbbuild/database_builder.h"

namespace {

using dbbuild::Range;

bool Read(const std::string& csv, std::vector<Range>* ranges, std::string* error) {
  std::istringstream in(csv);
  return dbbuild::ReadCsv(in, ranges, error);
}

TEST(ReadCsv, ReadsRowsQuotesCommentsAndLineEnds) {
  std::vector<Range> ranges;
  std::string error;
  ASSERT_TRUE(Read("# comment\n"
                   "1.2.3.4,1.2.3.255,Land,Town\r\n"
                   "\n"
                   "10.0.0.0,10.255.255.255,\"Private, use\",\" (say \"\"hi\"\")\"\n"
                   "0.0.0.0,0.0.0.0,,\n"
                   "255.255.255.255,255.255.255.255,\"two\nlines\",\xE4\xB8\xAD",
                   &ranges, &error))
      << error;
  ASSERT_EQ(ranges.size(), 4u);
  EXPECT_EQ(ranges[0].start, 0x01020304u);
  EXPECT_EQ(ranges[0].end, 0x010203FFu);
  EXPECT_EQ(ranges[0].area, "Town");  // the CR of a CRLF line end is not kept
  EXPECT_EQ(ranges[1].country, "Private, use");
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

TEST(BuildDatabase, HeaderAndIndexDescribeTheSortedRanges) {
  const std::string bytes = dbbuild::BuildDatabase({
      {0x02000000, 0x020000FF, "B", ""},
      {0x01000000, 0x010000FF, "A", ""},
  });
  const auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
  };
  const std::uint32_t first = u32(0);
  const std::uint32_t last = u32(4);
  EXPECT_EQ(last - first, 7u);
  EXPECT_EQ(bytes.size(), last + 7u);
  EXPECT_EQ(u32(first), 0x01000000u);
  EXPECT_EQ(u32(last), 0x02000000u);
  const std::uint32_t record = u32(first + 4) & 0xFFFFFF;
  EXPECT_EQ(u32(record), 0x010000FFu);
  EXPECT_EQ(bytes[record + 4], 'A');
}

TEST(BuildDatabase, RefusesWhatNeedsOffsetsBeyondThreeBytes) {
  // Distinct 1000-byte strings: 17,000 of them pass 16 MiB.
  std::vector<Range> ranges;
  for (std::uint32_t k = 0; k < 17000; ++k) {
    ranges.push_back({k * 2 + 1, k * 2 + 1, std::to_string(k) + std::string(1000, 'x'), ""});
  }
  EXPECT_EQ(dbbuild::BuildDatabase(ranges), "");
  ranges.resize(1000);
  EXPECT_NE(dbbuild::BuildDatabase(ranges), "");
}

}  // namespace
