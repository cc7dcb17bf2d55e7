// The file system services the program needs: its own directory, the ordinary-file test, reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace platform {

// The directory that holds the program's executable file, without a trailing separator.
text::Text ProgramDirectory();

// The platform's directory separator ("/" or "\").
text::TextView DirectorySeparator();

// The file's name when path names an ordinary file, else the empty text. Literal (no wildcards);
// a directory counts as missing, and on Windows so do hidden and system files.
text::Text OrdinaryFileName(text::TextView path);

// Writes bytes as the whole content of the file at path, or leaves it as it was: they go to a new
// file beside it first, which then takes its place in one step. False when that failed.
bool WriteWholeFile(text::TextView path, std::string_view bytes);
// The names of the ordinary files in the directory, in code-unit order; none when it cannot be
// read. Hidden and system files count as missing here too.
std::vector<text::Text> FileNamesIn(text::TextView directory);

// A file opened for reading raw bytes at offsets; closed by Close or the destructor.
class ReadOnlyFile {
 public:
  ReadOnlyFile() = default;
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  bool Open(text::TextView path);
  // The size the file had when it was opened; 0 when none is open.
  std::uint64_t Size() const;
  // Reads up to count bytes at offset; returns how many were read (0 at or past the end).
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const;
  void Close();

 private:
  std::intptr_t handle_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace platform
