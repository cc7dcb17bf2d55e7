// A command run through the shell by the POSIX tests, with what it printed caught in files.
#pragma once

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace testing_support {

// A file's bytes; empty when it cannot be read.
inline std::string Contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct CommandRun {
  int status;  // the exit status; -1 when a signal ended the command
  std::string out;
  std::string err;
};

// Runs the shell command line with its standard output and error caught in files in directory,
// which go again afterwards (so that a test's check of the directory's files does not see them).
inline CommandRun RunCaught(const std::string& line, const std::filesystem::path& directory) {
  const std::filesystem::path out = directory / "stdout";
  const std::filesystem::path err = directory / "stderr";
  const std::string caught = line + " >'" + out.string() + "' 2>'" + err.string() + "'";
  const int raw = std::system(caught.c_str());
  CommandRun run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Contents(out), Contents(err)};
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return run;
}

// RunCaught for the program (its path quoted here) with the shell words of the arguments.
inline CommandRun RunProgram(const std::string& program, const std::string& arguments,
                             const std::filesystem::path& directory) {
  return RunCaught("'" + program + "' " + arguments, directory);
}

// The MaxMind DB fixture file of the schema in directory, which the Perl writer script writes the
// first time it is asked for.
inline std::string MmdbFixture(const std::string& writer, const std::string& schema,
                               const std::filesystem::path& directory) {
  const std::filesystem::path path = directory / (schema + ".mmdb");
  if (!std::filesystem::exists(path)) {
    const std::string command = "perl '" + writer + "' " + schema + " '" + path.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }
  return path.string();
}

}  // namespace testing_support
