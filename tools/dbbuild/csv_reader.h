// The CSV rows that the builder's range lists are read from.
#pragma once

#include <cstddef>
#include <cstdio>
#include <istream>
#include <string>
#include <vector>

namespace dbbuild {

// Splits the input into rows of fields; quotes may hold commas, quotes and line breaks.
class CsvReader {
 public:
  explicit CsvReader(std::istream& in) : in_(in) {}

  // False at the end of the input; a row may be empty (a blank line).
  bool Row(std::vector<std::string>* fields, std::size_t* line, std::string* error) {
    fields->clear();
    int c = in_.get();
    if (c == EOF) return false;
    *line = line_;
    std::string field;
    bool quoted = false;
    bool wasQuoted = false;
    bool any = false;
    for (;; c = in_.get()) {
      if (quoted) {
        if (c == EOF) {
          *error = "line " + std::to_string(*line) + ": unterminated quoted field";
          fields->clear();
          return true;
        }
        if (c == '"') {
          if (in_.peek() == '"') {
            field.push_back('"');
            in_.get();
          } else {
            quoted = false;
          }
        } else {
          if (c == '\n') ++line_;
          field.push_back(static_cast<char>(c));
        }
        continue;
      }
      if (c == EOF || c == '\n') {
        if (c == '\n') ++line_;
        if (!wasQuoted && !field.empty() && field.back() == '\r') field.pop_back();
        if (any || !field.empty() || wasQuoted) fields->push_back(field);
        return true;
      }
      any = true;
      if (c == ',') {
        fields->push_back(field);
        field.clear();
        wasQuoted = false;
      } else if (c == '"' && field.empty() && !wasQuoted) {
        quoted = true;
        wasQuoted = true;
      } else {
        field.push_back(static_cast<char>(c));
      }
    }
  }

 private:
  std::istream& in_;
  std::size_t line_ = 1;
};

}  // namespace dbbuild
