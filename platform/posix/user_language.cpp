// The user's language on POSIX from the locale's environment; geoipupdate's two folders.
#include "platform/user_language.h"

#include <cstdlib>
#include <string>

namespace platform {

text::Text UserLanguage() {
  std::string locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') {
      locale = value;
      break;
    }
  }
  // "zh_CN.UTF-8@pinyin": the codeset and the modifier say nothing of the language.
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale == "C" || locale == "POSIX") return {};
  text::Text tag;
  for (const char c : locale) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter && c != '_' && c != '-') return {};  // not a locale name at all
    tag += c == '_' ? u'-' : static_cast<char16_t>(c);
  }
  return tag;
}

std::vector<text::Text> SharedLocationFolders() { return {u"/usr/share/GeoIP", u"/var/lib/GeoIP"}; }

}  // namespace platform
