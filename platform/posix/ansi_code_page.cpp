// Character sets on POSIX through iconv: the ANSI code page the locale implies, and the locale's
// own charset for file names.
#include "platform/ansi_code_page.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <bit>
#include <cerrno>
#include <map>
#include <memory>

#include "platform/posix/charset.h"

namespace platform::posix {
namespace {

constexpr const char* kAscii = "ANSI_X3.4-1968";
constexpr const char* kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

bool IsUtf8(const std::string& charset) { return charset == "UTF-8" || charset == "utf8"; }
bool IsAscii(const std::string& charset) { return charset == kAscii; }

// One conversion descriptor per direction and charset, opened on first use and kept, since
// opening one costs more than a whole lookup. iconv is not thread-safe per descriptor, hence
// one cache per thread.
class Converters {
 public:
  ~Converters() {
    for (auto& [key, cd] : open_) {
      if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
  }
  // (iconv_t)-1 when iconv does not know the charset.
  iconv_t Get(const std::string& to, const std::string& from) {
    const auto key = std::make_pair(to, from);
    auto it = open_.find(key);
    if (it == open_.end()) it = open_.emplace(key, iconv_open(to.c_str(), from.c_str())).first;
    if (it->second != reinterpret_cast<iconv_t>(-1)) iconv(it->second, nullptr, nullptr, nullptr, nullptr);
    return it->second;
  }

 private:
  std::map<std::pair<std::string, std::string>, iconv_t> open_;
};

Converters& ThreadConverters() {
  thread_local Converters converters;
  return converters;
}

// The descriptor from charset to UTF-16 (toUtf16) or back; (iconv_t)-1 for plain ASCII and for a
// charset iconv does not know, where only ASCII is sure.
iconv_t ConverterFor(const std::string& charset, bool toUtf16) {
  if (IsAscii(charset)) return reinterpret_cast<iconv_t>(-1);
  Converters& converters = ThreadConverters();
  return toUtf16 ? converters.Get(kUtf16, charset) : converters.Get(charset, kUtf16);
}

// Runs cd over inLeft bytes from in, appending what comes to out in Count units at a time. Where
// the input cannot be converted, skip appends what stands for it and steps in past it; the
// converter starts afresh after. Last, a stateful charset's pending output is flushed.
template <typename Unit, std::size_t Count, typename Out, typename Skip>
void Convert(iconv_t cd, char* in, std::size_t inLeft, Out& out, Skip skip) {
  Unit buffer[Count];
  while (inLeft > 0) {
    char* outPtr = reinterpret_cast<char*>(buffer);
    std::size_t outLeft = sizeof buffer;
    const std::size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, (sizeof buffer - outLeft) / sizeof(Unit));
    if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
      skip(in, inLeft);
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  char* outPtr = reinterpret_cast<char*>(buffer);
  std::size_t outLeft = sizeof buffer;
  iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
  out.append(buffer, (sizeof buffer - outLeft) / sizeof(Unit));
}

}  // namespace

std::string InstalledLocaleCharset(const std::string& localeName) {
  // newlocale leaves the process's locale alone, so the answer does not depend on whether the
  // window toolkit has called setlocale yet.
  locale_t locale = newlocale(LC_CTYPE_MASK, localeName.c_str(), static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return {};
  std::string charset = nl_langinfo_l(CODESET, locale);
  freelocale(locale);
  return charset;
}

std::string CharsetFromEnvironment() {
  std::string charset = InstalledLocaleCharset("");
  return charset.empty() ? std::string(kAscii) : charset;
}

const std::string& AnsiCharset() {
  static const std::string charset = AnsiCharsetForLocale(LocaleFromEnvironment());
  return charset;
}

const std::string& FileNameCharset() {
  static const std::string charset = [] {
    std::string locale = CharsetFromEnvironment();
    return IsAscii(locale) ? std::string("UTF-8") : locale;
  }();
  return charset;
}

bool IsKnownCharset(const std::string& charset) {
  return IsUtf8(charset) || IsAscii(charset) ||
         ThreadConverters().Get(charset, kUtf16) != reinterpret_cast<iconv_t>(-1);
}

text::Text DecodeCharset(std::string_view bytes, const std::string& charset) {
  if (IsUtf8(charset)) return text::FromUtf8(bytes);
  text::Text out;
  out.reserve(bytes.size());
  iconv_t cd = ConverterFor(charset, true);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // Plain ASCII, or a charset iconv does not know: only ASCII bytes are sure.
    for (unsigned char b : bytes) out.push_back(b < 0x80 ? b : 0xFFFD);
    return out;
  }
  // EILSEQ or a sequence cut short by the end (EINVAL): that byte stands as U+FFFD and the
  // decoding goes on from the next one.
  auto replace = [&](char*& in, std::size_t& inLeft) {
    out.push_back(0xFFFD);
    ++in;
    --inLeft;
  };
  Convert<char16_t, 256>(cd, const_cast<char*>(bytes.data()), bytes.size(), out, replace);
  return out;
}

std::string EncodeCharset(text::TextView value, const std::string& charset) {
  if (IsUtf8(charset)) return text::ToUtf8(value);
  std::string out;
  out.reserve(value.size());
  iconv_t cd = ConverterFor(charset, false);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // A surrogate pair is one character, and one question mark.
    for (std::size_t i = 0; i < value.size();) {
      const text::Character c = text::CharacterAt(value, i);
      out.push_back(c.value < 0x80 ? static_cast<char>(c.value) : '?');
      i += c.units;
    }
    return out;
  }
  // One character the charset cannot hold (or an unpaired surrogate): '?' stands for it.
  auto replace = [&](char*& in, std::size_t& inLeft) {
    const std::size_t at = value.size() - inLeft / sizeof(char16_t);
    const std::size_t skip = text::CharacterAt(value, at).units * sizeof(char16_t);
    out.push_back('?');
    in += skip;
    inLeft -= skip;
  };
  Convert<char, 512>(cd, reinterpret_cast<char*>(const_cast<char16_t*>(value.data())),
                     value.size() * sizeof(char16_t), out, replace);
  return out;
}

}  // namespace platform::posix

namespace platform {

text::Text AnsiToText(std::string_view bytes) {
  return posix::DecodeCharset(bytes, posix::AnsiCharset());
}

// A POSIX terminal has one charset, the locale's, for whatever it runs.
text::Text CommandOutputToText(std::string_view bytes) { return AnsiToText(bytes); }

std::string TextToAnsi(text::TextView value) {
  return posix::EncodeCharset(value, posix::AnsiCharset());
}

std::optional<std::string> TextToCodePage(text::TextView value, int codePage) {
  if (codePage <= 0) return std::nullopt;
  const std::string charset = posix::CharsetForCodePage(codePage);
  if (!posix::IsKnownCharset(charset)) return std::nullopt;
  return posix::EncodeCharset(value, charset);
}

std::optional<text::Text> CodePageToText(std::string_view bytes, int codePage) {
  if (codePage <= 0) return std::nullopt;
  const std::string charset = posix::CharsetForCodePage(codePage);
  if (!posix::IsKnownCharset(charset)) return std::nullopt;
  return posix::DecodeCharset(bytes, charset);
}

int CodePageForLanguage(std::string_view language) { return posix::CodePageForLocale(language); }

}  // namespace platform
