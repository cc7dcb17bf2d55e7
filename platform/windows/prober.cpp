// Probes on Windows: not available yet in this build; Open says so, and addresses are read and
// written as on every system.
#include "platform/prober.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <utility>

namespace platform {

struct Prober::System {};

std::string AddressText(const Address& address) {
  char text[INET6_ADDRSTRLEN];
  const int family = address.family == Family::kIpv6 ? AF_INET6 : AF_INET;
  if (::inet_ntop(family, address.bytes.data(), text, sizeof text) == nullptr) return {};
  return text;
}

std::optional<Address> ParseAddressLiteral(std::string_view text) {
  const std::string terminated(text);
  Address address;
  if (::inet_pton(AF_INET, terminated.c_str(), address.bytes.data()) == 1) return address;
  address.family = Family::kIpv6;
  if (::inet_pton(AF_INET6, terminated.c_str(), address.bytes.data()) == 1) return address;
  return std::nullopt;
}

std::optional<Address> ResolveHost(std::string_view host, Families families) {
  const auto literal = ParseAddressLiteral(host);
  if (!literal) return std::nullopt;
  const bool allowed = families == Families::kAny ||
                       (families == Families::kIpv4Only) == (literal->family == Family::kIpv4);
  if (!allowed) return std::nullopt;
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
