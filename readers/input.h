// The input of a read as a stream: bytes a buffer at a time, lines of bounded length, and where
// the reading is (line and byte), whatever the input's size.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "readers/read_trace.h"

namespace readers {

// Reads the input in slices. A UTF-8 byte order mark is left out; a UTF-16 one (little or big
// endian, as Windows editors and PowerShell's redirection write) makes the rest be read as UTF-16
// and handed on as UTF-8, so that every reader sees UTF-8 alone.
class Input {
 public:
  explicit Input(const ByteSource& source);

  // The next byte, or -1 at the end of the input.
  int Peek() {
    if (at_ == end_ && !Fill()) return -1;
    return static_cast<unsigned char>(buffer_[at_]);
  }
  int Get() {
    const int c = Peek();
    if (c < 0) return c;
    ++at_;
    ++byte_;
    if (c == '\n') ++line_;
    return c;
  }

  // Up to size bytes ahead, without taking them (for telling the format from the start).
  std::string_view Ahead(std::size_t size);

  // The next line without its end (LF, CR LF, or CR CR LF), at most kMaxLineBytes of it: the
  // rest of a longer line is skipped. False at the end of the input.
  bool ReadLine(std::string* line);

  // The line (from 1) and the byte offset (in UTF-8) of the next byte.
  std::size_t Line() const { return line_; }
  std::size_t Byte() const { return byte_; }

 private:
  // Moves what is left to the front and reads more; false when nothing more came.
  bool Fill();
  // Decodes the UTF-16 units in raw_ into buffer_, keeping an incomplete one for the next slice.
  void DecodeUtf16();

  const ByteSource& source_;
  std::vector<char> buffer_;
  std::size_t at_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
  enum class Encoding { kUnknown, kUtf8, kUtf16Le, kUtf16Be } encoding_ = Encoding::kUnknown;
  std::string raw_;          // UTF-16 bytes not yet decoded
  char16_t highSurrogate_ = 0;
  std::size_t line_ = 1;
  std::size_t byte_ = 0;
};

}  // namespace readers
