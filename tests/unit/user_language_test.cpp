// The user's language from the locale's environment, and the names it gives a trace's places.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "location/discovery.h"
#include "location/location.h"
#include "platform/user_language.h"
#include "tests/support/database_image.h"
#include "tests/support/fake_registry.h"

namespace {

// Sets the three variables for the test's length and puts back what was there.
class LocaleEnvironment {
 public:
  LocaleEnvironment(const char* all, const char* messages, const char* lang) {
    const char* values[] = {all, messages, lang};
    for (int k = 0; k < 3; ++k) {
      const char* old = std::getenv(kNames[k]);
      saved_[k] = old ? std::optional<std::string>(old) : std::nullopt;
      if (values[k] != nullptr) {
        setenv(kNames[k], values[k], 1);
      } else {
        unsetenv(kNames[k]);
      }
    }
  }
  ~LocaleEnvironment() {
    for (int k = 0; k < 3; ++k) {
      if (saved_[k]) {
        setenv(kNames[k], saved_[k]->c_str(), 1);
      } else {
        unsetenv(kNames[k]);
      }
    }
  }

 private:
  static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::optional<std::string> saved_[3];
};

TEST(UserLanguage, FirstOfLcAllLcMessagesLang) {
  const struct {
    const char* all;
    const char* messages;
    const char* lang;
    const char16_t* expected;
  } cases[] = {
      {nullptr, nullptr, "zh_CN.UTF-8", u"zh-CN"},
      {nullptr, "de_DE.UTF-8", "zh_CN.UTF-8", u"de-DE"},
      {"", "de_DE.UTF-8", "zh_CN.UTF-8", u"de-DE"},  // set but empty counts as not set
      {"pt_BR.ISO-8859-1", "de_DE", "zh_CN", u"pt-BR"},
      {nullptr, nullptr, "sr_RS@latin", u"sr-RS"},
      {nullptr, nullptr, "de", u"de"},
      {"C", "de_DE.UTF-8", nullptr, u""},
      {"POSIX", nullptr, nullptr, u""},
      {"C.UTF-8", nullptr, nullptr, u""},
      {nullptr, nullptr, nullptr, u""},
      {nullptr, nullptr, "../../etc/passwd", u""},
  };
  for (const auto& c : cases) {
    const LocaleEnvironment environment(c.all, c.messages, c.lang);
    EXPECT_EQ(platform::UserLanguage(), c.expected)
        << (c.all ? c.all : "-") << " " << (c.messages ? c.messages : "-") << " "
        << (c.lang ? c.lang : "-");
  }
}

// The program's own inputs under each locale: the bundled file's country names in Chinese under
// zh_CN, in German under de_DE, in English where the file has no name of the language.
TEST(UserLanguage, TheBundledFileNamesPlacesInIt) {
  testing_support::TempDirectory program;
  std::filesystem::copy_file(std::filesystem::path(WORLD_FIXTURES) / "world.mmdb",
                             program.path() / "tracert-location-world.mmdb");
  const struct {
    const char* lang;
    const char16_t* view;
  } cases[] = {
      {"zh_CN.UTF-8", u"Mountain View, \u52a0\u5229\u798f\u5c3c\u4e9a\u5dde, \u7f8e\u56fd AS15169 Google LLC"},
      {"de_DE.UTF-8", u"Mountain View, Kalifornien, Vereinigte Staaten AS15169 Google LLC"},
      {"ja_JP.UTF-8", u"Mountain View, California, United States AS15169 Google LLC"},
  };
  for (const auto& c : cases) {
    const LocaleEnvironment environment(nullptr, nullptr, c.lang);
    location::DiscoveryInputs inputs = location::SystemDiscoveryInputs();
    testing_support::FakeRegistry registry;
    inputs.registry = &registry;
    inputs.programDirectory = program.path().u16string();
    inputs.sharedFolders.clear();  // whatever this machine keeps there
    const location::Databases databases = location::DiscoverDatabases(inputs).databases;
    EXPECT_EQ(location::LookupLocation(databases, u"8.8.8.8"), c.view) << c.lang;
    EXPECT_EQ(location::LookupLocation(databases, u"2001:4860::1"), c.view) << c.lang;
  }
}

}  // namespace
