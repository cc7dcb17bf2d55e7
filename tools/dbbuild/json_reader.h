// A small JSON reader: as much of JSON as the country list needs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dbbuild {

// A JSON value, as much of it as the country list needs: strings, arrays and objects; numbers,
// true, false and null are read and kept as nothing.
struct Json {
  enum class Kind { kOther, kString, kArray, kObject } kind = Kind::kOther;
  std::string string;
  std::vector<Json> items;  // of an array; of an object, its members' values
  std::vector<std::string> keys;  // of an object, its members' names

  const Json* Member(std::string_view key) const {
    for (std::size_t k = 0; k < keys.size(); ++k) {
      if (keys[k] == key) return &items[k];
    }
    return nullptr;
  }
};

// The one value that the text holds; false, with where and why in *error, for text that is not
// JSON or nests deeper than any country list.
bool ParseJson(std::string_view input, Json* value, std::string* error);

}  // namespace dbbuild
