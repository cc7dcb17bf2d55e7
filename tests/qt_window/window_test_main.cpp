// Test main for the window tests: stages a private copy of this executable beside a fake tracert
// and a database fixture (the program looks for both beside itself), then runs the tests there
// on Qt's offscreen platform.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tests/qt_window/window_fixture.h"
#include "tools/dbbuild/database_builder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

bool Listing(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--gtest_list_tests") == 0) return true;
  return false;
}

// Builds the staging directory; returns its path, or an empty path after printing why not.
fs::path Stage() {
  std::string pattern = (fs::temp_directory_path() / "window-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    return {};
  }
  const fs::path dir = pattern;
  std::error_code error;
  fs::copy_file("/proc/self/exe", dir / "window_test", error);
  if (!error) fs::copy_file(WINDOW_TEST_FAKE_TRACERT, dir / "tracert", error);
  if (error) {
    std::cerr << "staging failed: " << error.message() << "\n";
    return {};
  }
  fs::permissions(dir / "window_test", fs::perms::owner_all, fs::perm_options::replace);
  fs::permissions(dir / "tracert", fs::perms::owner_all, fs::perm_options::replace);
  std::ifstream csv(WINDOW_TEST_FIXTURE_CSV);
  std::vector<dbbuild::Range> ranges;
  std::string why;
  if (!dbbuild::ReadCsv(csv, &ranges, &why) ||
      !dbbuild::WriteDatabase((dir / "qqwry.dat").string(), ranges)) {
    std::cerr << "database fixture failed: " << why << "\n";
    return {};
  }
  return dir;
}

int RunStaged(const fs::path& dir, char** argv) {
  setenv(window_test::kStageVariable, dir.c_str(), 1);
  const std::string program = (dir / "window_test").string();
  std::vector<char*> args{const_cast<char*>(program.c_str())};
  for (char** a = argv + 1; *a; ++a) args.push_back(*a);
  args.push_back(nullptr);
  pid_t child = 0;
  int status = 1;
  if (posix_spawn(&child, program.c_str(), nullptr, nullptr, args.data(), environ) != 0) {
    std::perror("posix_spawn");
  } else if (waitpid(child, &status, 0) < 0) {
    status = 1;
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  std::cerr << "staged tests ended by signal " << WTERMSIG(status) << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Without a display Qt would abort before a single test (and before test discovery) runs.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Under the leak checker, the font library's process-long allocations are not ours to report.
  const char* lsan = std::getenv("LSAN_OPTIONS");
  const std::string suppressions = "suppressions=" WINDOW_TEST_LSAN_SUPPRESSIONS;
  if (!lsan || !std::strstr(lsan, suppressions.c_str())) {
    setenv("LSAN_OPTIONS", (lsan && *lsan ? std::string(lsan) + ":" : "").append(suppressions).c_str(),
           1);
  }
  if (!std::getenv(window_test::kStageVariable) && !Listing(argc, argv)) {
    const fs::path dir = Stage();
    if (dir.empty()) return 1;
    return RunStaged(dir, argv);
  }
  ::testing::InitGoogleTest(&argc, argv);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  return RUN_ALL_TESTS();
}
