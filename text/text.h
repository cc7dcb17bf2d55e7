// Text as UTF-16 code units, and the few text operations every layer shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace text {

using Text = std::u16string;
using TextView = std::u16string_view;

// The leading numeric value: spaces, tabs and line feeds are ignored anywhere; what remains is
// read from its start as an optionally signed decimal with an optional fraction. No digit: 0.
// A double, because the texts it reads (hop numbers, address parts) may hold fractions, signs and
// values beyond any fixed integer width, and the callers compare them as numbers.
double LeadingNumericValue(TextView value);

// The nearest integer, an exact half going to the even neighbour (0.5 -> 0, 1.5 -> 2, 2.5 -> 2),
// whatever the floating-point rounding mode is. This is how a real becomes an integer where the
// program stores one (the bisection's middle record, a hop number): rounding halves up or
// truncating instead would read other index records and list other hop numbers.
double RoundHalfEven(double value);

// Every field in order, empty ones included: k separators give k + 1 fields; "" gives none.
std::vector<Text> Split(TextView value, TextView separator);

// Exact, left to right, non-overlapping; the inserted text is not scanned again.
Text ReplaceAll(TextView value, TextView from, TextView to);

// For ASCII literals, file names and tests: each byte becomes one code unit.
Text FromAscii(std::string_view ascii);

// The dotted form of an IPv4 address held as a number in host order ("10.0.0.1").
std::string DottedAddress(std::uint32_t address);

// The character whose code units start at value[i] (i below the size), and how many it takes:
// a surrogate pair is one character of 2; an unpaired surrogate stands for itself, 1 unit long.
// The one place UTF-16 is decoded, for the converters and for what measures characters.
struct Character {
  char32_t value;
  std::size_t units;
};
Character CharacterAt(TextView value, std::size_t i);

// Lossless conversions to and from UTF-8 (unpaired surrogates and bad bytes become U+FFFD).
std::string ToUtf8(TextView value);
Text FromUtf8(std::string_view utf8);

}  // namespace text
