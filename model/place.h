// A hop's place as the world store knows it: the structured answer beside the location text.
#pragma once

#include <cstdint>
#include <optional>

#include "text/text.h"

namespace model {

// Coordinates in degrees: latitude north positive, longitude east positive.
struct Coordinates {
  double latitude = 0;
  double longitude = 0;
  friend bool operator==(const Coordinates&, const Coordinates&) = default;
};

// What the data knows of an address; every text may be empty and the coordinates may be missing.
// Names are in the language the lookup chose (the user's where the file has it, else English).
struct Place {
  text::Text city;
  text::Text state;
  text::Text countryCode;  // ISO 3166-1 alpha-2, upper case
  text::Text country;
  std::optional<Coordinates> coordinates;
  std::uint32_t asNumber = 0;  // 0: no autonomous system known
  text::Text asOrganisation;
  friend bool operator==(const Place&, const Place&) = default;
};

}  // namespace model
