// The ANSI code page on Windows: the system's CP_ACP, through MultiByteToWideChar and back.
#include "platform/ansi_code_page.h"

#include <windows.h>

#include <climits>

#include "platform/windows/wide.h"

namespace platform {
namespace {

constexpr char16_t kReplacement = u'\uFFFD';

// Strict decoding of a run of bytes; false when any byte sequence in it is not valid.
bool DecodeStrict(std::string_view bytes, UINT codePage, text::Text& out) {
  const int length = static_cast<int>(bytes.size());
  const int needed =
      MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
  if (needed <= 0) return false;
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), length, wide.data(),
                          needed) != needed) {
    return false;
  }
  out += windows::FromWide(wide);
  return true;
}

// Without MB_ERR_INVALID_CHARS the system substitutes its own default character for a bad
// sequence (not always U+FFFD, and sometimes swallowing the byte after it); so on failure the
// bytes are decoded one character at a time and each bad byte becomes exactly one U+FFFD.
void DecodeByCharacter(std::string_view bytes, UINT codePage, text::Text& out) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto byte = static_cast<BYTE>(bytes[i]);
    const std::size_t width =
        (i + 1 < bytes.size() && IsDBCSLeadByteEx(codePage, byte)) ? 2 : 1;
    if (!DecodeStrict(bytes.substr(i, width), codePage, out)) {
      out += kReplacement;
      i += 1;  // a lead byte whose trail does not fit: the trail is tried again on its own
      continue;
    }
    i += width;
  }
}

// The code page's default character ('?') stands in for whatever it cannot hold.
std::string EncodeInCodePage(text::TextView value, UINT codePage) {
  std::string out;
  if (value.empty() || value.size() > INT_MAX) return out;
  const std::wstring wide = windows::ToWide(value);
  const int length = static_cast<int>(wide.size());
  const int needed =
      WideCharToMultiByte(codePage, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return out;
  out.resize(static_cast<std::size_t>(needed));
  const int written =
      WideCharToMultiByte(codePage, 0, wide.data(), length, out.data(), needed, nullptr, nullptr);
  out.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
  return out;
}

text::Text DecodeInCodePage(std::string_view bytes, UINT codePage) {
  text::Text out;
  if (bytes.empty()) return out;
  if (codePage == CP_UTF8) return text::FromUtf8(bytes);  // a UTF-8 system: one bad byte, one U+FFFD
  if (bytes.size() <= INT_MAX && DecodeStrict(bytes, codePage, out)) return out;
  out.clear();
  DecodeByCharacter(bytes, codePage, out);
  return out;
}

}  // namespace

text::Text AnsiToText(std::string_view bytes) { return DecodeInCodePage(bytes, GetACP()); }

text::Text CommandOutputToText(std::string_view bytes) {
  // A console program's child shares its console and writes in its output code page; the
  // window has none (0), and its hidden child's console starts in the OEM code page.
  UINT codePage = GetConsoleOutputCP();
  if (codePage == 0) codePage = GetOEMCP();
  return DecodeInCodePage(bytes, codePage);
}

std::string TextToAnsi(text::TextView value) { return EncodeInCodePage(value, CP_ACP); }

std::optional<std::string> TextToCodePage(text::TextView value, int codePage) {
  if (codePage <= 0 || !IsValidCodePage(static_cast<UINT>(codePage))) return std::nullopt;
  return EncodeInCodePage(value, static_cast<UINT>(codePage));
}

int CodePageForLanguage(std::string_view language) {
  // The locale's name as Windows writes it: "zh_CN.UTF-8@mod" -> "zh-CN".
  std::wstring name;
  for (const char c : language.substr(0, language.find_first_of(".@"))) {
    name.push_back(c == '_' ? L'-' : static_cast<wchar_t>(static_cast<unsigned char>(c)));
  }
  const LCID locale = name.empty() ? 0 : LocaleNameToLCID(name.c_str(), 0);
  DWORD codePage = 0;
  if (locale == 0 ||
      GetLocaleInfoW(locale, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                     reinterpret_cast<LPWSTR>(&codePage), sizeof codePage / sizeof(wchar_t)) == 0) {
    return 1252;
  }
  // A language written only in Unicode has no ANSI code page of its own.
  return codePage == CP_ACP ? 65001 : static_cast<int>(codePage);
}

}  // namespace platform
