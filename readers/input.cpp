// The input read in slices of 64 KiB, UTF-16 turned into UTF-8 on the way.
#include "readers/input.h"

#include <algorithm>
#include <cstring>

namespace readers {
namespace {

// Turns the source's bytes into one run of UTF-8 that Peek, Get, Ahead and ReadLine take from. The
// bytes not yet taken lie in buffer_ between at_ and end_, and Fill adds to them when a caller
// runs short. Fill settles the encoding from the first bytes, then copies UTF-8 straight in or
// sends UTF-16 through raw_ and DecodeUtf16. Line and byte counts move as bytes are taken, not as
// they are read.
constexpr std::size_t kSlice = 64 * 1024;

// Writes at end, not at out.size(): the vector's size is only room, and end marks the filled part.
// U+20AC, for instance, takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::vector<char>& out, std::size_t& end, char32_t c) {
  char bytes[4];
  std::size_t n = 0;
  if (c < 0x80) {
    bytes[n++] = static_cast<char>(c);
  } else if (c < 0x800) {
    bytes[n++] = static_cast<char>(0xC0 | (c >> 6));
    bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    bytes[n++] = static_cast<char>(0xE0 | (c >> 12));
    bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    bytes[n++] = static_cast<char>(0xF0 | (c >> 18));
    bytes[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
  }
  if (out.size() < end + n) out.resize(end + n);
  std::memcpy(out.data() + end, bytes, n);
  end += n;
}

}  // namespace

// Only a reference is kept, so the source must outlive this object.
Input::Input(const ByteSource& source) : source_(source) {}

void Input::DecodeUtf16() {
  std::size_t i = 0;
  for (; i + 1 < raw_.size(); i += 2) {
    const auto b0 = static_cast<unsigned char>(raw_[i]);
    const auto b1 = static_cast<unsigned char>(raw_[i + 1]);
    const auto unit = static_cast<char16_t>(encoding_ == Encoding::kUtf16Le ? b0 | (b1 << 8)
                                                                            : (b0 << 8) | b1);
    // A high surrogate waits in a member because its low half may come in the next slice. D83D
    // then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (highSurrogate_ != 0) {
      const char16_t high = highSurrogate_;
      highSurrogate_ = 0;
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        AppendUtf8(buffer_, end_, 0x10000 + ((char32_t(high) - 0xD800) << 10) + (unit - 0xDC00));
        continue;
      }
      // The high half had no partner: it becomes U+FFFD, and the unit at hand is still decoded
      // below.
      AppendUtf8(buffer_, end_, 0xFFFD);
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      highSurrogate_ = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      AppendUtf8(buffer_, end_, 0xFFFD);
    } else {
      AppendUtf8(buffer_, end_, unit);
    }
  }
  // An odd last byte stays in raw_ as the first half of the next unit.
  raw_.erase(0, i);
}

bool Input::Fill() {
  if (at_ > 0) {
    // The move makes earlier views from Ahead invalid.
    std::memmove(buffer_.data(), buffer_.data() + at_, end_ - at_);
    end_ -= at_;
    at_ = 0;
  }
  const std::size_t before = end_;
  // Loops because a slice may yield nothing, such as a lone mark or half a surrogate pair, and
  // false must mean the end.
  while (end_ == before && !ended_) {
    std::string slice(kSlice, '\0');
    const std::size_t got = source_(slice.data(), slice.size());
    if (got == 0) {
      ended_ = true;
      break;
    }
    slice.resize(std::min(got, kSlice));
    if (encoding_ == Encoding::kUnknown) {
      // The mark is looked for at the very start only; a slice of one byte waits for a second.
      raw_ += slice;
      // No mark starts with a byte below 0xEF, so only such a start needs to wait for three bytes.
      if (raw_.size() < 3 && static_cast<unsigned char>(raw_[0]) >= 0xEF) continue;
      slice = std::move(raw_);
      raw_.clear();
      if (slice.starts_with("\xEF\xBB\xBF")) {
        slice.erase(0, 3);
        encoding_ = Encoding::kUtf8;
      } else if (slice.starts_with("\xFF\xFE")) {
        encoding_ = Encoding::kUtf16Le;
      } else if (slice.starts_with("\xFE\xFF")) {
        encoding_ = Encoding::kUtf16Be;
      } else {
        encoding_ = Encoding::kUtf8;
      }
      if (encoding_ != Encoding::kUtf8) slice.erase(0, 2);
    }
    if (encoding_ == Encoding::kUtf8) {
      if (buffer_.size() < end_ + slice.size()) buffer_.resize(end_ + slice.size());
      std::memcpy(buffer_.data() + end_, slice.data(), slice.size());
      end_ += slice.size();
    } else {
      raw_ += slice;
      DecodeUtf16();
    }
  }
  if (ended_ && encoding_ == Encoding::kUnknown && !raw_.empty()) {
    // An input of one or two bytes that only looked like the start of a mark.
    encoding_ = Encoding::kUtf8;
    buffer_.assign(raw_.begin(), raw_.end());
    end_ = raw_.size();
    raw_.clear();
  }
  return end_ > before;
}

std::string_view Input::Ahead(std::size_t size) {
  while (end_ - at_ < size && Fill()) {
  }
  return std::string_view(buffer_.data() + at_, std::min(size, end_ - at_));
}

bool Input::ReadLine(std::string* line) {
  line->clear();
  // An input ending in a line feed gives no extra empty line after it.
  if (Peek() < 0) return false;
  for (;;) {
    if (at_ == end_ && !Fill()) break;
    const char* start = buffer_.data() + at_;
    const std::size_t available = end_ - at_;
    const void* found = std::memchr(start, '\n', available);
    const std::size_t take =
        found ? static_cast<std::size_t>(static_cast<const char*>(found) - start) : available;
    if (line->size() < kMaxLineBytes) {
      line->append(start, std::min(take, kMaxLineBytes - line->size()));
    }
    // Skipped bytes of an overlong line count too, so the offset stays true.
    at_ += take;
    byte_ += take;
    if (found) {
      ++at_;
      ++byte_;
      ++line_;
      break;
    }
  }
  while (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

}  // namespace readers
