// The registry on Windows: advapi32's ANSI functions, always read-only and in the 32-bit view.
#include "platform/registry.h"

#include <windows.h>

namespace platform {
namespace {

// The predefined roots are 32-bit values that Win32 sign-extends into a pointer-sized HKEY
// (HKEY_LOCAL_MACHINE is 0xFFFFFFFF80000002 in a 64-bit program); the portable constant is not.
HKEY ToHkey(RegistryKey key) {
  if (key >= 0x80000000u && key <= 0x800000FFu) {
    return reinterpret_cast<HKEY>(
        static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<LONG>(static_cast<DWORD>(key)))));
  }
  return reinterpret_cast<HKEY>(key);
}

class Advapi32Registry final : public RegistryFunctions {
 public:
  // - The key is opened for querying values only: the readers never write, and asking for write
  //   rights on HKEY_LOCAL_MACHINE is refused to a standard user, which would hide the value.
  // - The 32-bit view is read (KEY_WOW64_32KEY), since the program that records the value is a
  //   32-bit program, and a 64-bit build would otherwise look in the 64-bit view and never find it.
  std::int32_t OpenKey(RegistryKey root, const char* keyPath, RegistryKey* key) override {
    HKEY opened = nullptr;
    const LSTATUS status =
        RegOpenKeyExA(ToHkey(root), keyPath, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &opened);
    if (status == ERROR_SUCCESS && key != nullptr) *key = reinterpret_cast<RegistryKey>(opened);
    return static_cast<std::int32_t>(status);
  }

  std::int32_t QueryValue(RegistryKey key, const char* valueName, std::uint32_t* type,
                          unsigned char* data, std::uint32_t* size) override {
    DWORD valueType = type != nullptr ? *type : 0;
    DWORD valueSize = size != nullptr ? *size : 0;
    const LSTATUS status = RegQueryValueExA(ToHkey(key), valueName, nullptr, &valueType, data,
                                            size != nullptr ? &valueSize : nullptr);
    if (type != nullptr) *type = valueType;
    if (size != nullptr) *size = valueSize;
    return static_cast<std::int32_t>(status);
  }

  void CloseKey(RegistryKey key) override { RegCloseKey(ToHkey(key)); }
};

}  // namespace

RegistryFunctions& SystemRegistry() {
  static Advapi32Registry registry;
  return registry;
}

}  // namespace platform
