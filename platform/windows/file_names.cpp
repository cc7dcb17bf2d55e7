// Narrow file names on Windows are in the ANSI code page, as the A functions read them.
#include "platform/file_names.h"

#include "platform/ansi_code_page.h"

namespace platform {

text::Text FileNameToText(std::string_view bytes) { return AnsiToText(bytes); }

std::string TextToFileName(text::TextView value) { return TextToAnsi(value); }

std::string TextToLibraryFileName(text::TextView value) { return text::ToUtf8(value); }

}  // namespace platform
