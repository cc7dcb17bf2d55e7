// File names on POSIX: the locale's charset, whatever code page the database is read in.
#include "platform/file_names.h"

#include "platform/posix/charset.h"

namespace platform {

text::Text FileNameToText(std::string_view bytes) {
  return posix::DecodeCharset(bytes, posix::FileNameCharset());
}

std::string TextToFileName(text::TextView value) {
  return posix::EncodeCharset(value, posix::FileNameCharset());
}

std::string TextToLibraryFileName(text::TextView value) { return TextToFileName(value); }

}  // namespace platform
