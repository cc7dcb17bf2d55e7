// The prober's addresses: which targets are typed addresses, and the text every hop line shows.
#include "platform/prober.h"
#include "platform/posix/socket_address.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace platform {
namespace {

using posix::FromSocketAddress;
using posix::ToSocketAddress;

TEST(TracertAddress, TypedAddressesOfBothFamiliesAndTheirText) {
  struct Case {
    const char* typed;
    Family family;
    const char* shown;  // the text hop lines and headers show for it
  } cases[] = {
      {"203.0.113.7", Family::kIpv4, "203.0.113.7"},
      {"0.0.0.0", Family::kIpv4, "0.0.0.0"},
      {"::1", Family::kIpv6, "::1"},
      {"::", Family::kIpv6, "::"},
      {"2001:db8:3::2", Family::kIpv6, "2001:db8:3::2"},
      // Upper case and leading zeros are read; the text shown is the short lower-case one.
      {"2001:0DB8:0000:0000:0000:0000:0000:0001", Family::kIpv6, "2001:db8::1"},
      // A single zero group stays; the longest run of zeros becomes "::".
      {"2001:db8:0:1:0:0:0:1", Family::kIpv6, "2001:db8:0:1::1"},
      {"2001:db8:ffff:ffff:ffff:ffff:ffff:ffff", Family::kIpv6,
       "2001:db8:ffff:ffff:ffff:ffff:ffff:ffff"},
      {"::ffff:198.51.100.2", Family::kIpv6, "::ffff:198.51.100.2"},
  };
  for (const Case& c : cases) {
    const auto address = ParseAddressLiteral(c.typed);
    ASSERT_TRUE(address) << c.typed;
    EXPECT_EQ(address->family, c.family) << c.typed;
    EXPECT_EQ(AddressText(*address), c.shown) << c.typed;
  }
}

TEST(TracertAddress, NamesAndShorthandAreNotTypedAddresses) {
  // These go to the resolver, which gives the two-line header with the name as typed.
  for (const char* typed : {"example.org", "0", "127.1", "localhost", "", "1.2.3.4.5",
                            "2001:db8::1::2", "[::1]", "::1%lo", "203.0.113.7 "}) {
    EXPECT_FALSE(ParseAddressLiteral(typed)) << '"' << typed << '"';
  }
}

TEST(TracertAddress, Ipv4FromHostOrder) {
  const Address address = Address::Ipv4(0xC6336402u);
  EXPECT_EQ(address.family, Family::kIpv4);
  EXPECT_EQ(AddressText(address), "198.51.100.2");
  EXPECT_EQ(address, *ParseAddressLiteral("198.51.100.2"));
}

TEST(TracertAddress, SocketAddressesCarryAddressAndPortBothWays) {
  for (const char* typed : {"198.51.100.2", "2001:db8:1::2"}) {
    const Address address = *ParseAddressLiteral(typed);
    sockaddr_storage where{};
    const socklen_t size = ToSocketAddress(address, 33434, &where);
    if (address.family == Family::kIpv6) {
      EXPECT_EQ(where.ss_family, AF_INET6);
      EXPECT_EQ(size, sizeof(sockaddr_in6));
      EXPECT_EQ(ntohs(reinterpret_cast<const sockaddr_in6*>(&where)->sin6_port), 33434);
    } else {
      EXPECT_EQ(where.ss_family, AF_INET);
      EXPECT_EQ(size, sizeof(sockaddr_in));
      EXPECT_EQ(ntohs(reinterpret_cast<const sockaddr_in*>(&where)->sin_port), 33434);
    }
    const auto back = FromSocketAddress(reinterpret_cast<const sockaddr*>(&where));
    ASSERT_TRUE(back) << typed;
    EXPECT_EQ(*back, address) << typed;
  }
  sockaddr_storage other{};
  other.ss_family = AF_UNIX;
  EXPECT_FALSE(FromSocketAddress(reinterpret_cast<const sockaddr*>(&other)));
}

}  // namespace
}  // namespace platform
