// ASCII transliteration: a table of the Latin letters with marks, and the common punctuation.
#include "tools/dbbuild/ascii_text.h"

#include <iterator>

#include "text/text.h"

namespace dbbuild {
namespace {


// U+00C0 to U+017F: each letter without its marks.
constexpr const char* kLatin[] = {
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I", "D", "N",
    "O", "O", "O", "O", "O", "x", "O", "U", "U", "U", "U", "Y", "Th", "ss", "a", "a", "a", "a",
    "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i", "d", "n", "o", "o", "o", "o",
    "o", "/", "o", "u", "u", "u", "u", "y", "th", "y", "A", "a", "A", "a", "A", "a", "C", "c",
    "C", "c", "C", "c", "C", "c", "D", "d", "D", "d", "E", "e", "E", "e", "E", "e", "E", "e", "E",
    "e", "G", "g", "G", "g", "G", "g", "G", "g", "H", "h", "H", "h", "I", "i", "I", "i", "I", "i",
    "I", "i", "I", "i", "IJ", "ij", "J", "j", "K", "k", "k", "L", "l", "L", "l", "L", "l", "L",
    "l", "L", "l", "N", "n", "N", "n", "N", "n", "'n", "N", "n", "O", "o", "O", "o", "O", "o",
    "OE", "oe", "R", "r", "R", "r", "R", "r", "S", "s", "S", "s", "S", "s", "S", "s", "T", "t",
    "T", "t", "T", "t", "U", "u", "U", "u", "U", "u", "U", "u", "U", "u", "U", "u", "W", "w", "Y",
    "y", "Y", "Z", "z", "Z", "z", "Z", "z", "s",
};
// Lookup is by code point minus 0xC0, so one entry too many or too few would shift the letters
// after it. U+00E9 is index 0xE9 - 0xC0 = 41, which holds "e". The assertion pins the count at
// 192, not the order, so an entry swapped with its neighbour still compiles.
static_assert(std::size(kLatin) == 0x180 - 0xC0);

// Gives a string literal that the caller need not free, or nullptr for a character with no plain
// form, which AsciiText then turns into '?'.
const char* Punctuation(char16_t c) {
  switch (c) {
    case u'\u00A0': case u'\u2002': case u'\u2003': case u'\u2009': return " ";
    case u'\u2010': case u'\u2011': case u'\u2012': case u'\u2013': case u'\u2014': return "-";
    case u'\u2018': case u'\u2019': case u'\u201A': case u'\u2032': return "'";
    case u'\u201C': case u'\u201D': case u'\u201E': case u'\u2033': return "\"";
    case u'\u2026': return "...";
    default: return nullptr;
  }
}


}  // namespace

std::string AsciiText(std::string_view utf8) {
  const text::Text units = text::FromUtf8(utf8);
  std::string out;
  // A first guess at the length: "AE" or "..." make the result longer than the count of units, and
  // a surrogate pair makes it shorter.
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t c = units[i];
    // ASCII passes through as it is, control characters included.
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c >= 0xC0 && c < 0x180) {
      out += kLatin[c - 0xC0];
    } else if (const char* plain = Punctuation(c)) {
      out += plain;
    } else {
      // A surrogate without its partner also gives one '?', and the unit after it is then handled
      // by itself.
      out.push_back('?');
      // A character beyond the first plane is two code units but one question mark.
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
          units[i + 1] <= 0xDFFF) {
        ++i;
      }
    }
  }
  return out;
}

}  // namespace dbbuild
