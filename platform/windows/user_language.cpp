// The user's language on Windows: the UI language's locale name; Windows has no shared folder.
#include "platform/user_language.h"

#include <windows.h>

#include "platform/windows/wide.h"

namespace platform {

text::Text UserLanguage() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  const int length = LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name,
                                      LOCALE_NAME_MAX_LENGTH, 0);
  // The length counts the NUL.
  if (length <= 1) return {};
  return windows::FromWide(name, static_cast<std::size_t>(length - 1));
}

std::vector<text::Text> SharedLocationFolders() { return {}; }

}  // namespace platform
