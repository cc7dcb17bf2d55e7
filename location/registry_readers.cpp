// Module3: the two registry readers, kept together: open-query-close, and one typed query.
#include "location/registry_readers.h"

#include <new>
#include <string>
#include <vector>

#include "platform/ansi_code_page.h"

namespace location {

text::Text RegistryValueText(const RegistryValue& value) {
  if (const auto* textValue = std::get_if<text::Text>(&value)) return *textValue;
  if (const auto* number = std::get_if<std::int32_t>(&value)) {
    return text::FromAscii(std::to_string(*number));
  }
  return {};
}

RegistryValue ReadRegistryValue(platform::RegistryFunctions& registry,
                                platform::RegistryKey rootKey, const text::Text& keyPath,
                                const text::Text& valueName) {
  platform::RegistryKey key = 0;
  const std::string path = platform::TextToAnsi(keyPath);
  // The result is not examined: a key that cannot be opened leaves the handle 0, and the query
  // on 0 then fails.
  registry.OpenKey(rootKey, path.c_str(), &key);
  RegistryValue value;
  QueryRegistryValue(registry, key, valueName, value);
  registry.CloseKey(key);
  return value;
}

std::int32_t QueryRegistryValue(platform::RegistryFunctions& registry,
                                platform::RegistryKey keyHandle, const text::Text& valueName,
                                RegistryValue& value) {
  const std::string name = platform::TextToAnsi(valueName);
  std::uint32_t type = 0;
  std::uint32_t size = 0;
  const std::int32_t status = registry.QueryValue(keyHandle, name.c_str(), &type, nullptr, &size);
  if (status != 0) return status;

  if (type == platform::kRegSz) {
    // No data at all, not even the NUL: nothing to read, and the value stays as it was.
    if (size == 0) return 0;
    std::vector<unsigned char> buffer;
    try {
      buffer.assign(size, 0);
    } catch (const std::bad_alloc&) {
      return status;  // a buffer that cannot be made: the size query's status, value unchanged
    }
    std::uint32_t stored = size;
    const std::int32_t result =
        registry.QueryValue(keyHandle, name.c_str(), &type, buffer.data(), &stored);
    if (result != 0) {
      value = std::monostate{};
      return result;
    }
    // The text ends at its first NUL; data stored without one ends with the buffer.
    const std::size_t limit = stored < size ? stored : size;
    std::size_t length = 0;
    while (length < limit && buffer[length] != 0) ++length;
    value = platform::AnsiToText(
        std::string_view(reinterpret_cast<const char*>(buffer.data()), length));
    return 0;
  }

  if (type == platform::kRegDword) {
    // Never more than the integer's 4 bytes: longer data makes the query fail (more data).
    unsigned char bytes[4] = {0, 0, 0, 0};
    std::uint32_t stored = size < sizeof bytes ? size : static_cast<std::uint32_t>(sizeof bytes);
    const std::int32_t result = registry.QueryValue(keyHandle, name.c_str(), &type, bytes, &stored);
    if (result == 0) {
      const std::uint32_t bits = static_cast<std::uint32_t>(bytes[0]) |
                                 static_cast<std::uint32_t>(bytes[1]) << 8 |
                                 static_cast<std::uint32_t>(bytes[2]) << 16 |
                                 static_cast<std::uint32_t>(bytes[3]) << 24;
      value = static_cast<std::int32_t>(bits);
    }
    return result;
  }

  return -1;
}

}  // namespace location
