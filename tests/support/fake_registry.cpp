// The scripted registry: answers as the Windows registry functions do, ERROR_MORE_DATA included.
#include "tests/support/fake_registry.h"

#include <cstring>

namespace testing_support {

// Answers registry calls from keys and values held in memory, and logs the calls so that a test
// can check what a reader asked for and closed. OpenKey remembers the path it last opened, and
// QueryValue looks values up under that path, so a successful open has to come first. Every opened
// key gets the same handle value.
std::int32_t FakeRegistry::OpenKey(platform::RegistryKey root, const char* keyPath,
                                   platform::RegistryKey* key) {
  opened.emplace_back(keyPath);
  if (root != platform::kHkeyLocalMachine || !keys_.count(keyPath)) {
    return platform::kErrorFileNotFound;
  }
  openPath_ = keyPath;
  *key = kOpenedKey;
  return 0;
}

std::int32_t FakeRegistry::QueryValue(platform::RegistryKey key, const char* valueName,
                                      std::uint32_t* type, unsigned char* data,
                                      std::uint32_t* size) {
  queries.push_back({key, valueName, *type, data == nullptr, *size});
  // The query is already logged, so the first is number 1 and failed queries count too. An
  // injected failure leaves the caller's type, data and size untouched.
  if (const auto failure = failures_.find(static_cast<int>(queries.size()));
      failure != failures_.end()) {
    return failure->second;
  }
  if (key != kOpenedKey) return platform::kErrorInvalidHandle;
  const auto& values = keys_.at(openPath_);
  const auto value = values.find(valueName);
  if (value == values.end()) return platform::kErrorFileNotFound;
  *type = value->second.type;
  const auto stored = static_cast<std::uint32_t>(value->second.data.size());
  if (data == nullptr) {
    *size = stored;
    return 0;
  }
  // With 10 bytes stored and a size of 4, size becomes 10 and nothing is copied, though type is
  // already set.
  if (*size < stored) {
    *size = stored;
    return kErrorMoreData;
  }
  std::memcpy(data, value->second.data.data(), stored);
  *size = stored;
  return 0;
}

}  // namespace testing_support
