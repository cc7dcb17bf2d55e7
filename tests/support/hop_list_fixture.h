// The hop list builder's tests' fixture: the example addresses' database, a fake window, a state.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/fake_toolkit.h"
#include "tests/support/location_fixture.h"
#include "text/text.h"
#include "trace/trace_state.h"

namespace testing_support {

// The padding of the list's entries, which the tests spell out.
inline std::string Spaces(std::size_t count) { return std::string(count, ' '); }

// The places of the example traces' addresses: 192.0.2.1 and 192.0.2.9 in Docland, and
// 198.151.100.200 far off; a test may add its own beside them.
inline std::vector<dbbuild::Range> ExampleRanges() {
  return {
      {AddressNumber("192.0.2.1"), AddressNumber("192.0.2.1"), "Docland", "Net 1"},
      {AddressNumber("192.0.2.9"), AddressNumber("192.0.2.9"), "Docland", "Net 9"},
      {AddressNumber("198.151.100.200"), AddressNumber("198.151.100.200"), "Wideland", "Far"},
  };
}

// One database of the example ranges for the whole suite (writing it is the slow part), and a
// fresh window and trace state for each test.
class HopListFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { database_ = std::make_unique<LocationDatabase>(ExampleRanges()); }
  static void TearDownTestSuite() { database_.reset(); }
  void SetUp() override { state.Databases = database_->databases(); }

  std::vector<std::string> Entries() const {
    std::vector<std::string> entries;
    for (const text::Text& entry : window.list) entries.push_back(text::ToUtf8(entry));
    return entries;
  }

  static inline std::unique_ptr<LocationDatabase> database_;
  FakeToolkit window;
  trace::TraceState state;
};

}  // namespace testing_support
