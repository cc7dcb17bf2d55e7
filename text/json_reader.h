// A small JSON reader: one value from its text, as a tree of plain data.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace text {

// A JSON value: strings are UTF-8 with their escapes decoded, numbers doubles.
struct Json {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = Kind::kNull;
  bool boolean = false;
  double number = 0;
  std::string string;
  std::vector<Json> items;        // of an array; of an object, its members' values
  std::vector<std::string> keys;  // of an object, its members' names

  const Json* Member(std::string_view key) const {
    for (std::size_t k = 0; k < keys.size(); ++k) {
      if (keys[k] == key) return &items[k];
    }
    return nullptr;
  }
};

// Deeper nesting than any document read here is refused rather than recursed into.
inline constexpr int kMaxJsonDepth = 32;

// The one value that the text holds; false, with where and why in *error, for text that is not
// JSON or nests deeper than kMaxJsonDepth.
bool ParseJson(std::string_view input, Json* value, std::string* error);

}  // namespace text
