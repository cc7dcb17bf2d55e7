// Probes on Windows: not available yet in this build; Open says so, and only typed addresses
// resolve.
#include "platform/prober.h"

#include <windows.h>

#include <string>
#include <utility>

namespace platform {

struct Prober::System {};

std::optional<Address> ResolveHost(std::string_view host, Families families) {
  const auto literal = ParseAddressLiteral(host);
  if (!literal) return std::nullopt;
  if (!Allows(families, literal->family)) return std::nullopt;
  return literal;
}

std::string ReverseName(const Address&) { return {}; }

std::string ProbeErrorText(int error) {
  if (error == ERROR_NOT_SUPPORTED) return "Probes are not available in this build.";
  return "Error " + std::to_string(error) + ".";
}

Prober::Prober(std::unique_ptr<System> system) : system_(std::move(system)) {}
Prober::~Prober() = default;

std::unique_ptr<Prober> Prober::Open(const Address&, int* error) {
  *error = ERROR_NOT_SUPPORTED;
  return nullptr;
}

int Prober::Send(int, int) { return ERROR_NOT_SUPPORTED; }
int Prober::Wait(ProbeTime, const Sink&) { return 0; }
void Prober::Wake() {}

}  // namespace platform
