// The registry readers: one value of type REG_SZ or REG_DWORD, read only.
#pragma once

#include <cstdint>
#include <variant>

#include "platform/registry.h"
#include "text/text.h"

namespace location {

// Unset, a text (REG_SZ) or a signed 32-bit integer (REG_DWORD).
using RegistryValue = std::variant<std::monostate, text::Text, std::int32_t>;

// The value joined as text: unset is empty, an integer its decimal digits.
text::Text RegistryValueText(const RegistryValue& value);

RegistryValue ReadRegistryValue(platform::RegistryFunctions& registry,
                                platform::RegistryKey rootKey, const text::Text& keyPath,
                                const text::Text& valueName);

std::int32_t QueryRegistryValue(platform::RegistryFunctions& registry,
                                platform::RegistryKey keyHandle, const text::Text& valueName,
                                RegistryValue& value);

}  // namespace location
