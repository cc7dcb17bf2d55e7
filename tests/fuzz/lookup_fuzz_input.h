// The fuzz input's layout, shared by the fuzzer and the seed writer.
#pragma once

// Byte 0 chooses the address: with the top bit set, the next (byte 0 & 31) bytes are the address
// text as UTF-8; else with the next bit set, the next 16 bytes are an IPv6 address written as
// eight hex groups; otherwise the next 4 bytes are an address a.b.c.d written in dotted form.
// Everything after that is the database file, which the lookups read both as the qqwry.dat and as
// the world store's MaxMind DB files, so that each reader meets the other's files as well as its own.
namespace fuzz_input {
inline constexpr unsigned char kTextAddress = 0x80;
inline constexpr unsigned char kIpv6Address = 0x40;
}
