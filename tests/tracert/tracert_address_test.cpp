// The prober's addresses: which targets are typed addresses, and the text every hop line shows.
#include "platform/prober.h"
#include "platform/posix/socket_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <optional>
#include <random>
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

// The text is made without the C library, so that every system writes the same; it must still be
// the text the C library writes here, and read what it reads.
TEST(TracertAddress, TextAndReadingAgreeWithTheCLibrary) {
  std::mt19937 random(35);
  std::vector<Address> addresses;
  for (int i = 0; i < 4000; ++i) {
    Address address;
    address.family = i % 4 == 0 ? Family::kIpv4 : Family::kIpv6;
    // Words mostly zero, so that runs of zeros of every length and place come up.
    for (std::size_t w = 0; w < 8; ++w) {
      const bool zero = random() % 3 != 0;
      address.bytes[2 * w] = zero ? 0 : static_cast<std::uint8_t>(random() % 2 ? random() : 0);
      address.bytes[2 * w + 1] = zero ? 0 : static_cast<std::uint8_t>(random());
    }
    if (i % 7 == 0) address.bytes[10] = address.bytes[11] = 0xff;  // IPv4-mapped, often
    addresses.push_back(address);
  }
  for (const Address& address : addresses) {
    char expected[INET6_ADDRSTRLEN];
    const int family = address.family == Family::kIpv6 ? AF_INET6 : AF_INET;
    ASSERT_NE(inet_ntop(family, address.bytes.data(), expected, sizeof expected), nullptr);
    const std::string text = AddressText(address);
    ASSERT_EQ(text, expected);
    const auto back = ParseAddressLiteral(text);
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(back->family, address.family) << text;
    if (address.family == Family::kIpv4) {
      EXPECT_TRUE(std::equal(address.bytes.begin(), address.bytes.begin() + 4, back->bytes.begin()));
    } else {
      EXPECT_EQ(back->bytes, address.bytes) << text;
    }
  }
  // Texts near the edges of each form, read as the C library reads them.
  for (const char* typed :
       {"1.2.3.4", "255.255.255.255", "256.1.1.1", "01.2.3.4", "1.2.3", "1..2.3", "1.2.3.4.",
        ".1.2.3", "1.2.3.-4", "::", ":::", "::1", "1::", "1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8:9",
        "1:2:3:4:5:6:7::8", "1:2:3:4:5:6:7::", "::1:2:3:4:5:6:7", "1:2:3:4:5:6::7:8", "12345::",
        "g::", ":1::", "1::2:", "1:", ":1", "::ffff:1.2.3.4", "::1.2.3.4", "1.2.3.4::",
        "::ffff:1.2.3", "1:2:3:4:5:6:1.2.3.4", "1:2:3:4:5:6:7:1.2.3.4", "::1.2.3.4:5",
        "ABCD:EF01::", "0000:0000::00000", "1::2::3", "", " ::1"}) {
    unsigned char expected[16] = {};
    const bool v4 = inet_pton(AF_INET, typed, expected) == 1;
    const bool v6 = !v4 && inet_pton(AF_INET6, typed, expected) == 1;
    const auto read = ParseAddressLiteral(typed);
    ASSERT_EQ(read.has_value(), v4 || v6) << '"' << typed << '"';
    if (!read) continue;
    EXPECT_EQ(read->family, v4 ? Family::kIpv4 : Family::kIpv6) << typed;
    EXPECT_TRUE(std::equal(expected, expected + (v4 ? 4 : 16), read->bytes.begin())) << typed;
  }
}

}  // namespace
}  // namespace platform
