// The record splitter: a byte scanner that counts brackets outside strings, never a parser.
#include "readers/json_records.h"

#include <regex>

namespace readers {
namespace {

// Cuts a stream of JSON into the text of single records, one for each call of Read. Records may
// follow one another, be the elements of a top-level array, or be those of a leading "traces"
// list; container_ remembers between calls which of these is open, as 0, 1 or 2. Value copies one
// value out by counting brackets. An error stays in error_, and later calls of Read return it
// again.
bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string At(std::size_t line, std::size_t byte) {
  return "line " + std::to_string(line) + " (byte " + std::to_string(byte) + ")";
}

}  // namespace

JsonRecords::Next JsonRecords::Fail(std::string why) {
  if (error_.empty()) error_ = std::move(why);
  return Next::kError;
}

void JsonRecords::SkipBlanks() {
  while (IsBlank(in_.Peek())) in_.Get();
}

// Expects blanks to be skipped and recordLine_ and recordByte_ to be set by the caller, as its
// messages use them. Kinds of brackets are not compared; only the depth counts.
bool JsonRecords::Value(std::string* record) {
  record->clear();
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (;;) {
    const int c = in_.Peek();
    if (c < 0) {
      // A bare scalar has no closing sign, so the end of the input may complete it.
      if (depth == 0 && !inString && !record->empty()) return true;
      error_ = "the input ends inside the record begun at " + At(recordLine_, recordByte_);
      return false;
    }
    // The delimiter is only peeked at and left for Read, which needs to see the comma or bracket.
    if (!inString && depth == 0 && !record->empty() &&
        (IsBlank(c) || c == ',' || c == ']' || c == '}' || c == '[' || c == '{' || c == '"')) {
      return true;  // the end of a scalar
    }
    in_.Get();
    record->push_back(static_cast<char>(c));
    if (record->size() > kMaxRecordBytes) {
      error_ = "the record begun at " + At(recordLine_, recordByte_) + " is larger than " +
               std::to_string(kMaxRecordBytes / (1024 * 1024)) + " MiB";
      return false;
    }
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
        if (depth == 0) return true;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (--depth <= 0) return true;
    }
  }
}

JsonRecords::Next JsonRecords::Read(std::string* record) {
  if (!error_.empty()) return Next::kError;
  for (;;) {
    SkipBlanks();
    const int c = in_.Peek();
    if (container_ == 0) {
      if (c < 0) return Next::kEnd;
      if (c == '[') {
        in_.Get();
        container_ = 1;
        first_ = true;
        continue;
      }
      if (c == '{') {
        // Our document of several traces: its records are the elements of "traces".
        static const std::regex kTraces(R"(^\{\s*"traces"\s*:\s*\[)");
        std::match_results<std::string_view::const_iterator> match;
        // Looking ahead takes nothing, so an object that does not match is still whole for Value.
        // "traces" has to be the first member to be found.
        const std::string_view ahead = in_.Ahead(256);
        if (std::regex_search(ahead.begin(), ahead.end(), match, kTraces)) {
          // Taken byte by byte through Get to keep the line and byte counts right.
          for (std::size_t k = 0; k < static_cast<std::size_t>(match.length(0)); ++k) in_.Get();
          container_ = 2;
          wrapper_ = true;
          first_ = true;
          continue;
        }
      }
      recordLine_ = in_.Line();
      recordByte_ = in_.Byte();
      return Value(record) ? Next::kRecord : Next::kError;
    }
    // Inside an array: a record, a comma between two, or its end.
    if (c < 0) {
      return Fail("the input ends inside the list of records, after the one begun at " +
                  At(recordLine_, recordByte_));
    }
    // Asked before the comma, so that an empty list ends cleanly.
    if (c == ']') {
      in_.Get();
      if (container_ == 2) {
        // The rest of the document (members after "traces") holds no trace.
        SkipBlanks();
        std::string rest;
        while (in_.Peek() == ',') {
          in_.Get();
          SkipBlanks();
          recordLine_ = in_.Line();
          recordByte_ = in_.Byte();
          // The skipped names and values go through Value too, so the size limit holds for them.
          if (!Value(&rest)) return Next::kError;  // the name
          SkipBlanks();
          if (in_.Get() != ':') return Fail("':' expected at " + At(in_.Line(), in_.Byte()));
          SkipBlanks();
          if (!Value(&rest)) return Next::kError;
          SkipBlanks();
        }
        if (in_.Get() != '}') return Fail("'}' expected at " + At(in_.Line(), in_.Byte()));
      }
      // Reading goes on at the top level, where further records or lists may follow.
      container_ = 0;
      continue;
    }
    if (!first_) {
      if (c != ',') return Fail("',' or ']' expected at " + At(in_.Line(), in_.Byte()));
      in_.Get();
      SkipBlanks();
    }
    first_ = false;
    recordLine_ = in_.Line();
    recordByte_ = in_.Byte();
    // The input may also end just after the comma, which the earlier check could not see.
    if (in_.Peek() < 0) {
      return Fail("the input ends inside the list of records, at " + At(in_.Line(), in_.Byte()));
    }
    return Value(record) ? Next::kRecord : Next::kError;
  }
}

}  // namespace readers
