// A stream of JSON split into records, one result or document at a time, so that an input of any
// size is parsed one record at a time.
#pragma once

#include <cstddef>
#include <string>

#include "readers/input.h"

namespace readers {

// The records are the elements of a top-level array, each top-level value of a sequence (one
// object per line, or several on one), and the elements of the "traces" array of our documents
// of several traces ({"traces": [...]}, its first member).
class JsonRecords {
 public:
  explicit JsonRecords(Input& input) : in_(input) {}

  enum class Next { kRecord, kEnd, kError };
  // The next record's text, whole; kError with Error() saying why and where.
  Next Read(std::string* record);

  const std::string& Error() const { return error_; }
  // Where the last record read (or the failing one) begins.
  std::size_t RecordLine() const { return recordLine_; }
  std::size_t RecordByte() const { return recordByte_; }
  // Whether the records came from our {"traces": [...]} document.
  bool InTracesDocument() const { return wrapper_; }

 private:
  Next Fail(std::string why);
  void SkipBlanks();
  // Reads the value starting at the next byte into *record; false when it is cut or too large.
  bool Value(std::string* record);

  Input& in_;
  int container_ = 0;  // 0: at the top level; 1: inside a top-level array; 2: inside "traces"
  bool wrapper_ = false;
  bool first_ = true;  // no record read yet in the current container
  std::string error_;
  std::size_t recordLine_ = 0;
  std::size_t recordByte_ = 0;
};

}  // namespace readers
