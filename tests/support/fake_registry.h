// A scripted registry for the registry readers' tests: keys and typed values, with injected failures.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace testing_support {

// A value type and an error that only the tests' registry answers with (the readers name neither).
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::int32_t kErrorMoreData = 234;

class FakeRegistry final : public platform::RegistryFunctions {
 public:
  struct Value {
    std::uint32_t type;
    std::string data;  // the stored bytes, a REG_SZ's NUL included when it has one
  };
  struct Query {
    platform::RegistryKey key;
    std::string name;
    std::uint32_t typeIn;
    bool dataNull;
    std::uint32_t sizeIn;
  };
  static constexpr platform::RegistryKey kOpenedKey = 0x1234;

  // Creates the key under HKEY_LOCAL_MACHINE; values are added by SetValue.
  void AddKey(const std::string& path) { keys_[path]; }
  void SetValue(const std::string& path, const std::string& name, Value value) {
    keys_[path][name] = std::move(value);
  }
  // The numbered query (1 = the first) returns status instead of doing its work.
  void FailQuery(int number, std::int32_t status) { failures_[number] = status; }

  std::int32_t OpenKey(platform::RegistryKey root, const char* keyPath,
                       platform::RegistryKey* key) override;
  std::int32_t QueryValue(platform::RegistryKey key, const char* valueName, std::uint32_t* type,
                          unsigned char* data, std::uint32_t* size) override;
  void CloseKey(platform::RegistryKey key) override { closed.push_back(key); }

  std::vector<std::string> opened;
  std::vector<Query> queries;
  std::vector<platform::RegistryKey> closed;

 private:
  std::map<std::string, std::map<std::string, Value>> keys_;
  std::map<int, std::int32_t> failures_;
  std::string openPath_;
};

}  // namespace testing_support
