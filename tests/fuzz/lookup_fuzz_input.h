// The fuzz input's layout, shared by the fuzzer and the seed writer.
#pragma once

// Byte 0 chooses the address: with the top bit set, the next (byte 0 & 31) bytes are the address
// text as UTF-8; otherwise the next 4 bytes are an address a.b.c.d written in dotted form.
// Everything after that is the database file.
namespace fuzz_input {
inline constexpr unsigned char kTextAddress = 0x80;
}
