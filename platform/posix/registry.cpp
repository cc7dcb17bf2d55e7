// POSIX has no registry: no key ever opens, and a query on the handle 0 fails as on Windows.
#include "platform/registry.h"

namespace platform {
namespace {

class NoRegistry final : public RegistryFunctions {
 public:
  std::int32_t OpenKey(RegistryKey, const char*, RegistryKey*) override {
    return kErrorFileNotFound;
  }
  std::int32_t QueryValue(RegistryKey, const char*, std::uint32_t*, unsigned char*,
                          std::uint32_t*) override {
    return kErrorInvalidHandle;
  }
  void CloseKey(RegistryKey) override {}
};

}  // namespace

RegistryFunctions& SystemRegistry() {
  static NoRegistry registry;
  return registry;
}

}  // namespace platform
