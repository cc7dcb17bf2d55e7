// The shared text helpers: leading numeric value, split, replace-all, UTF-8 conversion.
#include "text/text.h"

#include <charconv>
#include <cmath>

namespace text {

// Reads numbers out of UTF-16 text, rounds them, splits and replaces text, and converts between
// UTF-16, UTF-8, ASCII and dotted addresses. The functions keep no state and return new values, so
// they can be called in any order. CharacterAt decodes surrogate pairs for ToUtf8, which then
// encodes each character; FromUtf8 goes the other way with its own checks. Malformed input to
// either conversion yields U+FFFD instead of an error.
double LeadingNumericValue(TextView value) {
  Text compact;
  compact.reserve(value.size());
  for (char16_t c : value) {
    // Blanks vanish before parsing, so "- 1 2.5" reads as -12.5.
    if (c != u' ' && c != u'\t' && c != u'\n') compact.push_back(c);
  }
  std::size_t i = 0;
  bool negative = false;
  if (i < compact.size() && (compact[i] == u'+' || compact[i] == u'-')) {
    negative = compact[i] == u'-';
    ++i;
  }
  // Digits are accumulated as text and converted once, so the value is the correctly rounded
  // double of the decimal that was read, however many digits it has.
  std::string digits;
  bool anyDigit = false;
  while (i < compact.size() && compact[i] >= u'0' && compact[i] <= u'9') {
    digits.push_back(static_cast<char>(compact[i++]));
    anyDigit = true;
  }
  if (i < compact.size() && compact[i] == u'.') {
    std::string fraction;
    std::size_t j = i + 1;
    while (j < compact.size() && compact[j] >= u'0' && compact[j] <= u'9') {
      fraction.push_back(static_cast<char>(compact[j++]));
    }
    // A point without digits after it is dropped: "5." reads as 5, and "." alone has no digit and
    // gives 0.
    if (!fraction.empty()) {
      digits += "." + fraction;
      anyDigit = true;
    }
  }
  if (!anyDigit) return 0.0;
  // ".5" becomes "0.5", so the whole part cut out below is never empty.
  if (digits.front() == '.') digits.insert(digits.begin(), '0');
  // from_chars, unlike stod, ignores the locale's decimal point (the window sets LC_ALL).
  double magnitude = 0.0;
  const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  // from_chars leaves magnitude unchanged when out of range and does not say which way, so the
  // whole part decides: a nonzero digit there means too large.
  if (parsed.ec == std::errc::result_out_of_range) {
    // Too large overflows to infinity; too small (0.000...01) underflows to zero.
    const std::string whole = digits.substr(0, digits.find('.'));
    magnitude = whole.find_first_not_of('0') != std::string::npos ? HUGE_VAL : 0.0;
  }
  return negative ? -magnitude : magnitude;
}

// The floor's parity settles an exact half: 3.5 has floor 3, odd, and gives 4. For -0.5 the floor
// is -1 and fmod returns -1, hence the test against zero rather than one; the result is 0.
double RoundHalfEven(double value) {
  const double floor = std::floor(value);
  const double fraction = value - floor;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(floor, 2.0) != 0.0)) return floor + 1.0;
  return floor;
}

std::vector<Text> Split(TextView value, TextView separator) {
  std::vector<Text> fields;
  if (value.empty()) return fields;
  // An empty separator would match at every start without advancing, and the loop would never end.
  if (separator.empty()) {
    fields.emplace_back(value);
    return fields;
  }
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = value.find(separator, start);
    if (at == TextView::npos) {
      fields.emplace_back(value.substr(start));
      return fields;
    }
    fields.emplace_back(value.substr(start, at - start));
    // After a trailing separator start equals the size; find then fails and substr gives the last,
    // empty field, so "a," yields "a" and "".
    start = at + separator.size();
  }
}

Text ReplaceAll(TextView value, TextView from, TextView to) {
  // An empty pattern would match forever at the same place, so the text is returned unchanged.
  if (from.empty()) return Text(value);
  Text result;
  result.reserve(value.size());
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = value.find(from, start);
    if (at == TextView::npos) break;
    result.append(value.substr(start, at - start));
    result.append(to);
    // Searching resumes after the match in the source, never in the result: replacing "aa" by "b"
    // in "aaa" gives "ba".
    start = at + from.size();
  }
  result.append(value.substr(start));
  return result;
}

std::string DottedAddress(std::uint32_t address) {
  // The highest byte comes first: 0xC0A80001 gives 192.168.0.1.
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

Text FromAscii(std::string_view ascii) {
  Text result;
  result.reserve(ascii.size());
  // Taking the bytes as unsigned keeps 0xE9 as U+00E9; a signed char would widen to 0xFFE9.
  for (unsigned char c : ascii) result.push_back(static_cast<char16_t>(c));
  return result;
}

Character CharacterAt(TextView value, std::size_t i) {
  const char32_t c = value[i];
  if (c >= 0xD800 && c <= 0xDBFF && i + 1 < value.size() && value[i + 1] >= 0xDC00 &&
      value[i + 1] <= 0xDFFF) {
    // Each half carries ten bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
    // 0x1F600.
    return {0x10000 + ((c - 0xD800) << 10) + (value[i + 1] - 0xDC00), 2};
  }
  return {c, 1};
}

std::string ToUtf8(TextView value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size();) {
    const Character character = CharacterAt(value, i);
    i += character.units;
    char32_t cp = character.value;
    // A surrogate left here had no partner, and UTF-8 has no form for it.
    if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

Text FromUtf8(std::string_view utf8) {
  Text out;
  out.reserve(utf8.size());
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(utf8[k]); };
  std::size_t i = 0;
  while (i < utf8.size()) {
    const unsigned char b = byte(i);
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if (b < 0x80) {
      length = 1, cp = b;
    } else if ((b & 0xE0) == 0xC0) {
      length = 2, cp = b & 0x1F, minimum = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      length = 3, cp = b & 0x0F, minimum = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      length = 4, cp = b & 0x07, minimum = 0x10000;
    }
    // A length of 0 marks a byte that cannot start a character; the size test catches a sequence
    // cut off by the end of the text before its bytes are read.
    bool valid = length != 0 && i + length <= utf8.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      if ((byte(i + k) & 0xC0) != 0x80) {
        valid = false;
      } else {
        cp = (cp << 6) | (byte(i + k) & 0x3F);
      }
    }
    // The minimum refuses overlong forms: C0 80 decodes to 0, below 0x80, and so becomes two
    // U+FFFD.
    if (valid && (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) valid = false;
    if (!valid) {
      out.push_back(0xFFFD);
      // Only one byte is skipped, so a good character right after a broken lead byte survives: E2
      // 41 gives U+FFFD and "A".
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      // The reverse of CharacterAt: 0x1F600 less 0x10000 is 0xF600, whose upper bits 0x3D and
      // lower ten bits 0x200 give D83D DE00.
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += length;
  }
  return out;
}

}  // namespace text
