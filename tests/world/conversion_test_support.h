// What the conversion tests share: qqwry-build run in the directory of the fixture a test builds
// on, and the ranges a conversion gave compared one by one with those it should have.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/command_run.h"
#include "text/text.h"
#include "tools/dbbuild/database_builder.h"

// qqwry-build with the shell words of the arguments.
template <class Fixture>
class QqwryBuildCommand : public Fixture {
 protected:
  using Run = testing_support::CommandRun;
  Run Command(const std::string& arguments) {
    return testing_support::RunProgram(QQWRY_BUILD, arguments, this->directory_.path());
  }
};

// Each range with its bounds, country and area, its start named where one differs.
inline void ExpectRanges(const std::vector<dbbuild::Range>& got,
                         const std::vector<dbbuild::Range>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE(text::DottedAddress(expected[k].start));
    EXPECT_EQ(text::DottedAddress(got[k].start), text::DottedAddress(expected[k].start));
    EXPECT_EQ(text::DottedAddress(got[k].end), text::DottedAddress(expected[k].end));
    EXPECT_EQ(got[k].country, expected[k].country);
    EXPECT_EQ(got[k].area, expected[k].area);
  }
}
