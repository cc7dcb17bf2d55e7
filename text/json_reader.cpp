// The JSON reader: recursive descent over the text, \u escapes decoded to UTF-8.
#include "text/json_reader.h"

#include <charconv>

#include "text/text.h"

namespace text {
namespace {

// Parses a JSON text by recursive descent into a tree of Json values. ParseJson makes one reader
// per input; Document reads the outer value and then insists that nothing but blanks follows.
// Value picks the branch from the first character and calls itself for elements and members, while
// String and Hex4 handle quoted text. All of them share one position that only moves forward,
// apart from one step back to report a bad word, and a failure travels up as false with its reason
// stored.
class JsonReader {
 public:
  explicit JsonReader(std::string_view input) : in_(input) {}

  bool Document(Json* value) {
    if (!Value(value, 0)) return false;
    Blanks();
    return at_ == in_.size() || Fail("text after the value");
  }

  // Uses the position where reading stopped, counted from zero, so it is meaningful only after a
  // failure.
  std::string Error() const { return "at byte " + std::to_string(at_) + ": " + error_; }

 private:
  // Returns false so that a caller can fail and return in one expression.
  bool Fail(const char* why) {
    if (error_.empty()) error_ = why;
    return false;
  }
  void Blanks() {
    while (at_ < in_.size() && (in_[at_] == ' ' || in_[at_] == '\t' || in_[at_] == '\n' ||
                                in_[at_] == '\r')) {
      ++at_;
    }
  }
  // Blanks are skipped even when c is not found, so a false result may still have moved the
  // position.
  bool Take(char c) {
    Blanks();
    if (at_ < in_.size() && in_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  bool Value(Json* value, int depth) {
    // The outer value has depth 0, so depth 32 is still read and 33 is refused, which bounds the
    // recursion on hostile nesting.
    if (depth > kMaxJsonDepth) return Fail("nested too deeply");
    Blanks();
    if (at_ >= in_.size()) return Fail("a value is missing");
    const char c = in_[at_];
    if (c == '"') {
      value->kind = Json::Kind::kString;
      return String(&value->string);
    }
    if (c == '[') {
      ++at_;
      value->kind = Json::Kind::kArray;
      // The empty array is settled before the loop, so a comma must be followed by a value: "[1,]"
      // fails with "unexpected character".
      if (Take(']')) return true;
      do {
        value->items.emplace_back();
        // The pointer into items stays valid during the call, because the recursion appends only
        // to the child's own vectors.
        if (!Value(&value->items.back(), depth + 1)) return false;
      } while (Take(','));
      return Take(']') || Fail("',' or ']' expected");
    }
    if (c == '{') {
      ++at_;
      value->kind = Json::Kind::kObject;
      if (Take('}')) return true;
      do {
        std::string key;
        Blanks();
        if (at_ >= in_.size() || in_[at_] != '"') return Fail("a member name expected");
        if (!String(&key)) return false;
        if (!Take(':')) return Fail("':' expected");
        // Name and value are appended together so that keys[k] belongs to items[k]. Duplicate
        // names are all kept, and Member returns the first: {"a":1,"a":2} gives 1 for "a".
        value->keys.push_back(std::move(key));
        value->items.emplace_back();
        if (!Value(&value->items.back(), depth + 1)) return false;
      } while (Take(','));
      return Take('}') || Fail("',' or '}' expected");
    }
    // A number or a literal: its characters up to the next delimiter, which must spell one.
    const std::size_t start = at_;
    constexpr std::string_view kDelimiters = ",]}: \t\r\n";
    while (at_ < in_.size() && kDelimiters.find(in_[at_]) == std::string_view::npos) ++at_;
    const std::string_view word = in_.substr(start, at_ - start);
    if (word.empty()) return Fail("unexpected character");
    // The kind is left alone, so this relies on the caller passing a fresh Json, whose kind is
    // already kNull.
    if (word == "null") return true;
    if (word == "true" || word == "false") {
      value->kind = Json::Kind::kBool;
      value->boolean = word == "true";
      return true;
    }
    // from_chars reads in the C locale whatever the user's, and takes no leading '+'.
    const std::from_chars_result read =
        std::from_chars(word.data(), word.data() + word.size(), value->number);
    // The whole word must be used up: in "[12x]" the conversion stops at x, and the error is
    // reported at byte 1, where the word starts.
    if (read.ec != std::errc() || read.ptr != word.data() + word.size()) {
      at_ = start;
      return Fail("unexpected character");
    }
    value->kind = Json::Kind::kNumber;
    return true;
  }

  bool Hex4(char32_t* unit) {
    if (at_ + 4 > in_.size()) return Fail("\\u needs four hex digits");
    *unit = 0;
    for (int k = 0; k < 4; ++k) {
      const char h = in_[at_++];
      int digit = -1;
      if (h >= '0' && h <= '9') digit = h - '0';
      if (h >= 'a' && h <= 'f') digit = h - 'a' + 10;
      if (h >= 'A' && h <= 'F') digit = h - 'A' + 10;
      if (digit < 0) return Fail("\\u needs four hex digits");
      *unit = *unit * 16 + static_cast<char32_t>(digit);
    }
    return true;
  }

  // The string starting at the quote, escapes decoded, as UTF-8.
  bool String(std::string* out) {
    ++at_;
    text::Text units;  // \u escapes are UTF-16 code units
    std::string raw;
    const auto flush = [&] {
      if (!units.empty()) raw += text::ToUtf8(units);
      units.clear();
    };
    while (true) {
      if (at_ >= in_.size()) return Fail("unterminated string");
      const char c = in_[at_++];
      if (c == '"') break;
      // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and
      // would be refused here.
      if (static_cast<unsigned char>(c) < 0x20) return Fail("control character in a string");
      if (c != '\\') {
        flush();
        raw.push_back(c);
        continue;
      }
      if (at_ >= in_.size()) return Fail("unterminated string");
      const char e = in_[at_++];
      if (e == 'u') {
        char32_t unit = 0;
        if (!Hex4(&unit)) return false;
        units.push_back(static_cast<char16_t>(unit));
        continue;
      }
      flush();
      switch (e) {
        case '"': raw.push_back('"'); break;
        case '\\': raw.push_back('\\'); break;
        case '/': raw.push_back('/'); break;
        case 'b': raw.push_back('\b'); break;
        case 'f': raw.push_back('\f'); break;
        case 'n': raw.push_back('\n'); break;
        case 'r': raw.push_back('\r'); break;
        case 't': raw.push_back('\t'); break;
        default: return Fail("unknown escape in a string");
      }
    }
    flush();
    *out = std::move(raw);
    return true;
  }

  std::string_view in_;
  std::size_t at_ = 0;
  std::string error_;
};

}  // namespace

// On failure *value may hold the part read so far; on success *error is not touched.
bool ParseJson(std::string_view input, Json* value, std::string* error) {
  JsonReader reader(input);
  if (reader.Document(value)) return true;
  *error = reader.Error();
  return false;
}

}  // namespace text
