// gettext catalogues: the .mo layout read in either byte order, the file found as gettext does.
#include "tools/dbbuild/gettext_catalogue.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace dbbuild {
namespace {

// Turns the bytes of a .mo file into a map from msgid to translation, and separately picks the
// path of such a file for a language. ParseCatalogue lets Header settle the byte order from the
// first word, then takes the count and two table offsets and walks both tables in step. Each read
// is checked against the file's size, so a wrong offset gives nothing instead of reading outside.
// FindCatalogue only tests paths and opens no file.
constexpr std::uint32_t kMoMagic = 0x950412DE;

class MoReader {
 public:
  explicit MoReader(std::string_view bytes) : bytes_(bytes) {}

  // Must succeed before Entry or the one-argument Word is used, since both rely on bigEndian_.
  // With fewer than 4 bytes Word gives nothing, which equals no magic number.
  bool Header() {
    const auto magic = Word(0, false);
    if (magic == kMoMagic) {
      bigEndian_ = false;
    } else if (Word(0, true) == kMoMagic) {
      bigEndian_ = true;
    } else {
      return false;
    }
    return true;
  }
  std::optional<std::uint32_t> Word(std::size_t at) const { return Word(at, bigEndian_); }

  // The string that table entry k describes (its length, then its offset); nothing when it
  // lies outside the file.
  std::optional<std::string_view> Entry(std::uint32_t table, std::uint32_t k) const {
    // Entries are 8 bytes: with a table at 28, entry 3 has its length at 52 and its offset at 56.
    const std::uint64_t at = table + std::uint64_t{8} * k;
    const auto length = Word(at);
    const auto offset = Word(at + 4);
    // Summed in 64 bits: in 32, offset 0xFFFFFFF0 plus length 0x20 would wrap to 0x10 and pass.
    if (!length || !offset || std::uint64_t{*offset} + *length > bytes_.size()) return {};
    return bytes_.substr(*offset, *length);
  }

 private:
  std::optional<std::uint32_t> Word(std::uint64_t at, bool bigEndian) const {
    if (at + 4 > bytes_.size()) return {};
    std::uint32_t value = 0;
    for (int k = 0; k < 4; ++k) {
      // The most significant byte comes first: little-endian DE 12 04 95 is read from its end to
      // give 0x950412DE.
      const auto byte = static_cast<unsigned char>(bytes_[at + (bigEndian ? k : 3 - k)]);
      value = value << 8 | byte;
    }
    return value;
  }

  std::string_view bytes_;
  bool bigEndian_ = false;
};

}  // namespace

bool ParseCatalogue(std::string_view mo, Catalogue* messages, std::string* error) {
  MoReader reader(mo);
  if (!reader.Header()) {
    *error = "not a gettext catalogue (no .mo magic number)";
    return false;
  }
  const auto count = reader.Word(8);
  const auto originals = reader.Word(12);
  const auto translations = reader.Word(16);
  if (!count || !originals || !translations) {
    *error = "a gettext catalogue cut short in its header";
    return false;
  }
  for (std::uint32_t k = 0; k < *count; ++k) {
    const auto original = reader.Entry(*originals, k);
    const auto translation = reader.Entry(*translations, k);
    if (!original || !translation) {
      *error = "a gettext catalogue whose message " + std::to_string(k) + " lies outside it";
      return false;
    }
    // A NUL separates a plural's forms; EOT ends a context, and those entries are not plain names.
    const std::string_view id = original->substr(0, original->find('\0'));
    if (id.empty() || id.find('\x04') != std::string_view::npos) continue;
    // For a repeated msgid the first translation stays. Messages added before a later failure stay
    // too.
    messages->emplace(std::string(id),
                      std::string(translation->substr(0, translation->find('\0'))));
  }
  return true;
}

std::string FindCatalogue(const std::string& localeDirectory, std::string_view language,
                          std::string_view domain) {
  std::string_view modifier;
  // The modifier is cut off before the charset: in "sr_RS.UTF-8@latin" it follows the dot and
  // would be lost with it.
  if (const auto at = language.find('@'); at != std::string_view::npos) {
    modifier = language.substr(at);
    language = language.substr(0, at);
  }
  language = language.substr(0, language.find('.'));  // the charset plays no part
  const std::string_view base = language.substr(0, language.find('_'));
  std::vector<std::string> tries;
  for (const std::string_view name : {language, base}) {
    if (name.empty()) continue;
    if (!modifier.empty()) tries.push_back(std::string(name) + std::string(modifier));
    tries.emplace_back(name);
  }
  for (const std::string& name : tries) {
    const std::filesystem::path file = std::filesystem::path(localeDirectory) / name /
                                       "LC_MESSAGES" / (std::string(domain) + ".mo");
    std::error_code ignored;
    // With the error_code overload, a directory that cannot be examined counts as no match instead
    // of throwing.
    if (std::filesystem::is_regular_file(file, ignored)) return file.string();
  }
  return {};
}

}  // namespace dbbuild
