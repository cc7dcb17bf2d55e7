// Which file a path names now: the test for one file met through two paths, or replaced by another.
#pragma once

#include <cstdint>
#include <optional>

#include "text/text.h"

namespace platform {

// The file a path leads to, and its size and time of change, so that a file put in its place
// (renamed over it, as updaters do) or rewritten differs from it.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  std::uint64_t size = 0;
  std::int64_t changed = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file at path; none when nothing can be found there.
std::optional<FileIdentity> IdentifyFile(text::TextView path);

// Whether both paths lead to one existing file (the same volume and file, whatever the names).
bool SameFile(text::TextView a, text::TextView b);

}  // namespace platform
