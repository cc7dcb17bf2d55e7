// The registry functions the registry readers call: open a key, query a value, close the key.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// A registry key handle; 0 stands for no key.
using RegistryKey = std::uintptr_t;

inline constexpr RegistryKey kHkeyLocalMachine = 0x80000002u;
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::int32_t kErrorFileNotFound = 2;
inline constexpr std::int32_t kErrorInvalidHandle = 6;

// Windows error numbers in and out; names and paths in the ANSI code page, NUL-terminated.
class RegistryFunctions {
 public:
  virtual ~RegistryFunctions() = default;
  // Opens the key for reading values; leaves *key as it was when the key cannot be opened.
  virtual std::int32_t OpenKey(RegistryKey root, const char* keyPath, RegistryKey* key) = 0;
  // data may be null (size query); *size is the buffer size in and the stored size out.
  virtual std::int32_t QueryValue(RegistryKey key, const char* valueName, std::uint32_t* type,
                                  unsigned char* data, std::uint32_t* size) = 0;
  virtual void CloseKey(RegistryKey key) = 0;
};

// The platform's registry: advapi32 on Windows; on POSIX there is none, so no key ever opens
// and every query on handle 0 fails.
RegistryFunctions& SystemRegistry();

}  // namespace platform
