// Writing a file that the user named, whole or not at all.
#pragma once

#include <string_view>

#include "text/text.h"

namespace platform {

// Writes bytes to a new file beside path and renames it over path once all of it is on disk, so
// that path holds the whole of the old content or the whole of the new one, never a part. False
// (path as it was, nothing left behind) when the file cannot be written.
bool WriteWholeFile(text::TextView path, std::string_view bytes);

}  // namespace platform
