// gettext catalogues (.mo files): where one lies for a language, and its messages.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace dbbuild {

// msgid -> its translation.
using Catalogue = std::unordered_map<std::string, std::string>;

// The messages of a gettext catalogue (.mo, either byte order): the first form of a plural,
// entries with a context and the header left out. False, with the reason in *error, for bytes
// that are no catalogue.
bool ParseCatalogue(std::string_view mo, Catalogue* messages, std::string* error);

// The file of a gettext domain's catalogue for a language under the locale directory, chosen as
// gettext chooses it: "zh_CN.UTF-8" looks for zh_CN, then zh; "sr_RS@latin" for sr_RS@latin,
// sr_RS, sr@latin, sr. Empty when there is none.
std::string FindCatalogue(const std::string& localeDirectory, std::string_view language,
                          std::string_view domain);

}  // namespace dbbuild
