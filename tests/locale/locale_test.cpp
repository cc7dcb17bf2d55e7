// The program under different locales, from a program directory whose name is not ASCII: the
// database and the trace command beside it are found, the database's strings and the trace's
// output read in the code page of the locale's language, the host argument in the locale's own
// charset. The builder and the program run as separate processes, since each fixes its charsets
// at start-up.
#include <fcntl.h>
#include <locale.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/posix/charset.h"
#include "tests/support/database_image.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testing_support::TempDirectory;

// Standard output and error of a child started with LC_ALL set (and LANG empty, which then
// does not count), and its exit status.
struct ChildRun {
  int status = -1;
  std::string output;
};

ChildRun RunUnderLocale(const std::vector<std::string>& arguments, const std::string& locale) {
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string entry = *variable;
    const std::string name = entry.substr(0, entry.find('='));
    if (name != "LC_ALL" && name != "LC_CTYPE" && name != "LANG" && name != "LANGUAGE") {
      environment.push_back(entry);
    }
  }
  environment.push_back("LC_ALL=" + locale);
  environment.push_back("LANG=");
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> words = arguments;
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  ChildRun run;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc == 0) {
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, n);
    waitpid(pid, &run.status, 0);
  }
  close(fds[0]);
  return run;
}

// The locales the set-up made, where LOCPATH points.
bool Installed(const std::string& locale) {
  locale_t handle = newlocale(LC_CTYPE_MASK, locale.c_str(), static_cast<locale_t>(0));
  if (handle == static_cast<locale_t>(0)) return false;
  freelocale(handle);
  return true;
}

// What the probe printed, line by line after its tag.
std::vector<std::string> Tagged(const std::string& output, const std::string& tag) {
  std::vector<std::string> found;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(start, end - start);
    if (line.rfind(tag + " ", 0) == 0) found.push_back(line.substr(tag.size() + 1));
    start = end + 1;
  }
  return found;
}

// Prints its host back as the real command does for a name, then one hop.
constexpr const char* kFakeTracert =
    "#!/bin/sh\n"
    "printf '\\r\\nTracing route to %s [127.0.0.1]\\r\\n' \"$2\"\n"
    "printf 'over a maximum of 30 hops:\\r\\n\\r\\n'\n"
    "printf '  1    <1 ms    <1 ms    <1 ms  127.0.0.1 \\r\\n'\n"
    "printf '\\r\\nTrace complete.\\r\\n'\n";

// Neither 936 nor 1252 gives these bytes back unchanged, so a file name taken through the code
// page would be lost: "josé/追踪/址追".
const std::string kUtf8Directory = "jos\xC3\xA9/\xE8\xBF\xBD\xE8\xB8\xAA/\xE5\x9D\x80\xE8\xBF\xBD";
const std::string kHost = "\xE6\x9C\xAC\xE6\x9C\xBA";                              // 本机
const std::string kCountry = "\xE6\x9C\xAC\xE6\x9C\xBA\xE5\x9C\xB0\xE5\x9D\x80";  // 本机地址
const std::string kArea = "\xE7\x8E\xAF\xE5\x9B\x9E";                              // 环回
// The GBK bytes of 本机地址环回 as a Windows on 1252 shows them: ±¾»úµØÖ·»·»Ø.
const std::string kGbkIn1252 =
    "\xC2\xB1\xC2\xBE\xC2\xBB\xC3\xBA\xC2\xB5\xC3\x98\xC3\x96\xC2\xB7\xC2\xBB\xC2\xB7\xC2\xBB"
    "\xC3\x98";
const std::string kRussia = "\xD0\xA0\xD0\xBE\xD1\x81\xD1\x81\xD0\xB8\xD1\x8F";  // Россия
const std::string kMoscow = "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0";  // Москва
const std::string kMoscowKoi8 = "\xED\xCF\xD3\xCB\xD7\xC1";
const std::string kPeace = "\xD0\x9C\xD0\xB8\xD1\x80";                        // Мир
const std::string kZurich = "Z\xC3\xBCrich";                                      // Zürich

struct Case {
  std::string locale{};
  bool mustBeInstalled = false;  // else the name alone decides, as on a machine without it
  std::vector<std::string> builderOptions{};  // none: the builder's default
  std::string country{}, area{};               // UTF-8, as in the CSV
  std::string directory = kUtf8Directory;      // the program directory's last part, as bytes
  std::string directoryText = kUtf8Directory;  // the same in UTF-8
  std::string argument = kHost;  // the host argument, bytes in the locale's charset
  std::string location{};        // UTF-8: the location text shown beside the hop
  std::string host = kHost;      // UTF-8: the host as the trace's first line shows it
};

const Case kCases[] = {
    {.locale = "zh_CN.UTF-8", .builderOptions = {"--code-page", "936"}, .country = kCountry,
     .area = kArea, .location = kCountry + kArea},
    // A Windows on 1252 cannot hand 本机 to its child either.
    {.locale = "en_US.UTF-8", .builderOptions = {"--code-page", "936"}, .country = kCountry,
     .area = kArea, .location = kGbkIn1252, .host = "??"},
    // Built and read on one machine, in 1251 both ways.
    {.locale = "ru_RU.UTF-8", .country = kRussia, .area = kMoscow, .argument = kMoscow,
     .location = kRussia + kMoscow, .host = kMoscow},
    {.locale = "C.UTF-8", .country = kCountry, .area = kArea, .location = kCountry + kArea},
    // Plain ASCII: 1252 for the database, UTF-8 for names and arguments.
    {.locale = "C", .builderOptions = {"--ansi"}, .country = kZurich, .area = " H\xC3\xB6ngg",
     .argument = kZurich, .location = kZurich + " H\xC3\xB6ngg", .host = kZurich},
    // A locale that names its legacy charset: that charset for everything, file names included.
    {.locale = "ru_RU.KOI8-R", .mustBeInstalled = true, .country = kRussia, .area = kMoscow,
     .directory = kMoscowKoi8, .directoryText = kMoscow, .argument = kMoscowKoi8,
     .location = kRussia + kMoscow, .host = kMoscow},
};

TEST(ProgramUnderLocale, FindsWhatIsBesideItAndReadsTheCodePageOfTheLanguage) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.locale);
    if (c.mustBeInstalled && !Installed(c.locale)) {
      std::cout << "not run under " << c.locale << ": not installed (LOCPATH "
                << (getenv("LOCPATH") ? getenv("LOCPATH") : "unset") << ")\n";
      continue;
    }
    TempDirectory root;
    const fs::path directory = root.path() / fs::path(c.directory);
    fs::create_directories(directory);
    fs::copy_file(LOCALE_TEST_PROBE, directory / "locale_probe");
    std::ofstream(directory / "tracert") << kFakeTracert;
    fs::permissions(directory / "tracert", fs::perms::owner_all);
    root.Write("ranges.csv", std::string("127.0.0.0,127.255.255.255,\"") + c.country + "\",\"" +
                                 c.area + "\"\n");

    std::vector<std::string> build = {LOCALE_TEST_BUILDER};
    build.insert(build.end(), c.builderOptions.begin(), c.builderOptions.end());
    build.push_back((root.path() / "ranges.csv").string());
    build.push_back((directory / "qqwry.dat").string());
    const ChildRun built = RunUnderLocale(build, c.locale);
    ASSERT_EQ(built.status, 0) << built.output;

    const ChildRun probe =
        RunUnderLocale({(directory / "locale_probe").string(), c.argument}, c.locale);
    ASSERT_EQ(probe.status, 0) << probe.output;
    EXPECT_EQ(Tagged(probe.output, "database"),
              std::vector<std::string>{root.path().string() + "/" + c.directoryText + "/qqwry.dat"})
        << probe.output;
    EXPECT_EQ(Tagged(probe.output, "message"), std::vector<std::string>{}) << probe.output;
    const std::vector<std::string> entries = Tagged(probe.output, "entry");
    ASSERT_EQ(entries.size(), 3u) << probe.output;
    EXPECT_THAT(entries[0], testing::StartsWith("Tracing route to " + c.host + " [127.0.0.1] "));
    EXPECT_THAT(entries[1], testing::StartsWith("  1    <1 ms    <1 ms    <1 ms  127.0.0.1 "));
    EXPECT_THAT(entries[1], testing::EndsWith(c.location));
    EXPECT_EQ(entries[2], "Trace complete.  127.0.0.1  " + c.location);
  }
}

// What the builder stores for the country 本机 and the area Мир, by options and locale.
TEST(Builder, WritesTheCodePageTheProgramReadsHereUnlessToldAnother) {
  struct BuildCase {
    std::vector<std::string> options;
    std::string locale;
    int status;
    std::string country, area;  // the bytes in the file; unchecked when the build fails
  };
  const BuildCase cases[] = {
      {{}, "zh_CN.UTF-8", 0, "\xB1\xBE\xBB\xFA", "\xA7\xAE\xA7\xDA\xA7\xE2"},
      {{"--ansi"}, "zh_CN.UTF-8", 0, "\xB1\xBE\xBB\xFA", "\xA7\xAE\xA7\xDA\xA7\xE2"},
      // 本机 has no place in code page 1251: refused, or '?' each when asked.
      {{}, "ru_RU.UTF-8", 1, "", ""},
      {{"--replace"}, "ru_RU.UTF-8", 0, "??", "\xCC\xE8\xF0"},
      {{}, "C.UTF-8", 0, kHost, kPeace},
      {{"--code-page", "936"}, "en_US.UTF-8", 0, "\xB1\xBE\xBB\xFA", "\xA7\xAE\xA7\xDA\xA7\xE2"},
      {{"--code-page", "1251"}, "zh_CN.UTF-8", 1, "", ""},
      {{"--code-page", "1251", "--replace"}, "zh_CN.UTF-8", 0, "??", "\xCC\xE8\xF0"},
      {{"--utf8"}, "zh_CN.UTF-8", 0, kHost, kPeace},
      {{"--code-page", "936", "--utf8"}, "C", 0, kHost, kPeace},  // the last one counts
      {{"--code-page"}, "C", 2, "", ""},
      {{"--code-page", "gbk"}, "C", 2, "", ""},
      {{"--code-page", "0"}, "C", 2, "", ""},
      {{"--code-page", "99999"}, "C", 2, "", ""},
  };
  for (const BuildCase& c : cases) {
    std::string options;
    for (const std::string& option : c.options) options += option + " ";
    SCOPED_TRACE(options + "under " + c.locale);
    TempDirectory directory;
    const fs::path csv =
        directory.Write("ranges.csv", "1.0.0.0,1.0.0.255," + kHost + "," + kPeace + "\n");
    std::vector<std::string> build = {LOCALE_TEST_BUILDER};
    build.insert(build.end(), c.options.begin(), c.options.end());
    build.push_back(csv.string());
    build.push_back((directory.path() / "out.dat").string());
    const ChildRun run = RunUnderLocale(build, c.locale);
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), c.status) << run.output;
    if (c.status != 0) {
      EXPECT_THAT(run.output, testing::HasSubstr(c.status == 1 ? "line 1: the country"
                                                               : "usage: qqwry-build"));
      EXPECT_FALSE(fs::exists(directory.path() / "out.dat"));
      continue;
    }
    std::ifstream in(directory.path() / "out.dat", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(bytes.find(c.country + '\0'), std::string::npos);
    EXPECT_NE(bytes.find(c.area + '\0'), std::string::npos);
  }
}

TEST(AnsiCharsetForLocale, AnInstalledLocaleGivesItsOwnNameForItsLegacyCharset) {
  if (!Installed("ru_RU.KOI8-R")) GTEST_SKIP() << "ru_RU.KOI8-R is not installed";
  EXPECT_EQ(platform::posix::AnsiCharsetForLocale("ru_RU.koi8r"), "KOI8-R");
  EXPECT_EQ(platform::posix::AnsiCharsetForLocale("ru_RU.KOI8-R"), "KOI8-R");
}

}  // namespace
