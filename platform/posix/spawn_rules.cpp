// How a Windows-style command line becomes a program file and its arguments on POSIX: the words
// of the line and the search for the program.
#include "platform/posix/spawn_rules.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

namespace platform::posix {
namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// The regular-file test is needed besides X_OK, because a directory with search permission passes
// access too. stat follows symbolic links, so a link to a program counts.
bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string DefaultSearchPath() {
  // confstr counts the terminating NUL in the size it returns, so the string is filled at full
  // size and then cut by one. A size of 0 means there is no value to read.
  const std::size_t size = confstr(_CS_PATH, nullptr, 0);
  if (size == 0) return "/bin:/usr/bin";
  std::string value(size, '\0');
  confstr(_CS_PATH, value.data(), size);
  value.resize(size - 1);
  return value;
}

}  // namespace

std::vector<text::Text> SplitCommandLine(text::TextView commandLine) {
  const std::size_t nul = commandLine.find(u'\0');
  if (nul != text::TextView::npos) commandLine = commandLine.substr(0, nul);

  std::vector<text::Text> words;
  std::size_t p = 0;
  const std::size_t end = commandLine.size();

  // The program name: quotes only group; a blank outside them ends it.
  text::Text name;
  bool inQuotes = false;
  while (p < end && (inQuotes || !IsBlank(commandLine[p]))) {
    if (commandLine[p] == u'"') {
      inQuotes = !inQuotes;
    } else {
      name.push_back(commandLine[p]);
    }
    ++p;
  }
  // Pushed even when empty, so the result has at least one word; a line that starts with a blank
  // gets an empty name, for which FindProgram finds nothing.
  words.push_back(std::move(name));

  for (;;) {
    while (p < end && IsBlank(commandLine[p])) ++p;
    if (p == end) break;
    text::Text word;
    inQuotes = false;
    for (;;) {
      // Backslashes are counted before anything is copied, since their meaning depends on whether
      // a quote follows the run.
      std::size_t backslashes = 0;
      while (p < end && commandLine[p] == u'\\') {
        ++backslashes;
        ++p;
      }
      bool copyCharacter = true;
      if (p < end && commandLine[p] == u'"') {
        // An odd count leaves copyCharacter true, so the quote is copied as text: three
        // backslashes and a quote give 3 / 2 = 1 backslash and a literal quote.
        if (backslashes % 2 == 0) {
          if (inQuotes && p + 1 < end && commandLine[p + 1] == u'"') {
            ++p;  // "" inside quotes: one literal quote, still quoted
          } else {
            copyCharacter = false;
            inQuotes = !inQuotes;
          }
        }
        backslashes /= 2;
      }
      word.append(backslashes, u'\\');
      // Tested after the backslashes are appended, so a word's trailing ones are kept. A quote
      // left open runs to the end of the line.
      if (p == end || (!inQuotes && IsBlank(commandLine[p]))) break;
      if (copyCharacter) word.push_back(commandLine[p]);
      ++p;
    }
    // An empty quoted pair reaches this point with nothing copied and still counts as an argument.
    words.push_back(std::move(word));
  }
  return words;
}

std::string FindProgram(std::string_view name, std::string_view programDirectory,
                        const char* pathValue) {
  if (name.empty()) return {};
  if (name.find('/') != std::string_view::npos) {
    std::string path(name);
    return IsExecutableFile(path) ? path : std::string();
  }

  std::vector<std::string> directories;
  if (!programDirectory.empty() && programDirectory.front() == '/') {
    directories.emplace_back(programDirectory);
  }
  // Only a null pathValue brings in the default; an empty one yields a single empty entry, which
  // is skipped.
  const std::string searchPath = pathValue != nullptr ? pathValue : DefaultSearchPath();
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = searchPath.find(':', start);
    std::string entry = searchPath.substr(start, colon == std::string::npos ? colon : colon - start);
    // An empty or relative entry means the current directory, where anything may be planted.
    if (!entry.empty() && entry.front() == '/') directories.push_back(std::move(entry));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }

  for (const std::string& directory : directories) {
    std::string candidate = directory;
    // back() needs a non-empty string, which holds because each directory kept above starts with
    // '/'.
    if (candidate.back() != '/') candidate.push_back('/');
    candidate.append(name);
    if (IsExecutableFile(candidate)) return candidate;
  }
  return {};
}

}  // namespace platform::posix
