// Text and the wide strings of the Win32 W functions share one representation: UTF-16 code units.
#pragma once

#include <string>

#include "text/text.h"

namespace platform::windows {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Win32 wide characters are UTF-16 code units");

inline std::wstring ToWide(text::TextView value) {
  return std::wstring(reinterpret_cast<const wchar_t*>(value.data()), value.size());
}

inline text::Text FromWide(const wchar_t* value, std::size_t length) {
  return text::Text(reinterpret_cast<const char16_t*>(value), length);
}

inline text::Text FromWide(const std::wstring& value) { return FromWide(value.data(), value.size()); }

}  // namespace platform::windows
