// Small libloc databases written with libloc's own writer, for the converter's tests.
#include "tests/world/libloc_fixture.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

extern "C" {
#include <libloc/as.h>
#include <libloc/country.h>
#include <libloc/database.h>
#include <libloc/libloc.h>
#include <libloc/network.h>
#include <libloc/writer.h>
}

namespace testing_support {
namespace {

// Turns a nonzero libloc status into an exception. The second argument names the failing step or
// the entry being added, so a bad row of a fixture shows up in the message.
void Check(int status, const std::string& what) {
  if (status != 0) throw std::runtime_error("libloc's writer failed: " + what);
}

// The creation date lies right after the 8-byte magic and version, as big-endian seconds.
void SetCreatedAt(const std::string& path, std::int64_t seconds) {
  // Opened for update, because the database is already complete and a "w" mode would empty it.
  std::FILE* file = std::fopen(path.c_str(), "r+b");
  if (!file) throw std::runtime_error("cannot reopen " + path);
  unsigned char bytes[8];
  // The shift falls from 56 to 0, so the highest byte comes first: 1667023194 is 0x635CC15A and
  // becomes 00 00 00 00 63 5C C1 5A.
  for (int k = 0; k < 8; ++k) bytes[k] = static_cast<unsigned char>(seconds >> (56 - 8 * k));
  const bool written = std::fseek(file, 8, SEEK_SET) == 0 && std::fwrite(bytes, 1, 8, file) == 8;
  // The result of the write is held until here so that fclose runs on either outcome; closing
  // flushes the buffer and can itself fail.
  if (std::fclose(file) != 0 || !written) throw std::runtime_error("cannot date " + path);
}

}  // namespace

// Builds the database in memory through one writer, saves it in a single call, then patches the
// date in the finished file. An existing file at the path is replaced.
void WriteLibloc(const std::string& path, const LiblocDatabase& database) {
  loc_ctx* ctx = nullptr;
  Check(loc_new(&ctx), "context");
  // Declared ahead of the writer's owner, so on every way out the writer is released first and its
  // context after it.
  std::unique_ptr<loc_ctx, loc_ctx* (*)(loc_ctx*)> ownCtx(ctx, loc_unref);
  loc_writer* writer = nullptr;
  Check(loc_writer_new(ctx, &writer, nullptr, nullptr), "writer");
  std::unique_ptr<loc_writer, loc_writer* (*)(loc_writer*)> ownWriter(writer, loc_writer_unref);
  Check(loc_writer_set_vendor(writer, "tracert-location tests"), "vendor");
  Check(loc_writer_set_description(writer, "A world in a few networks"), "description");
  Check(loc_writer_set_license(writer, "CC0"), "license");

  for (const LiblocNetwork& entry : database.networks) {
    loc_network* network = nullptr;
    // The network joins the writer at once; its country, system and flags are set through the
    // returned object, which has to happen before the final write.
    Check(loc_writer_add_network(writer, &network, entry.network), entry.network);
    // Looks at the first character: "" leaves the country unset, and a null pointer is not
    // allowed.
    if (*entry.country) Check(loc_network_set_country_code(network, entry.country), entry.country);
    if (entry.asn) Check(loc_network_set_asn(network, entry.asn), "asn");
    // Each flag takes its own call, so a combined value such as 5 sets kAnonymousProxy and
    // kAnycast; bits outside these three are ignored.
    for (int flag : {kAnonymousProxy, kSatellite, kAnycast}) {
      if (entry.flags & flag) Check(loc_network_set_flag(network, flag), "flag");
    }
    loc_network_unref(network);
  }
  for (const LiblocSystem& entry : database.systems) {
    loc_as* system = nullptr;
    Check(loc_writer_add_as(writer, &system, entry.number), "as");
    Check(loc_as_set_name(system, entry.name), entry.name);
    loc_as_unref(system);
  }
  for (const LiblocCountry& entry : database.countries) {
    loc_country* country = nullptr;
    Check(loc_writer_add_country(writer, &country, entry.code), entry.code);
    Check(loc_country_set_name(country, entry.name), entry.name);
    loc_country_unref(country);
  }

  std::FILE* file = std::fopen(path.c_str(), "w+b");
  if (!file) throw std::runtime_error("cannot create " + path);
  // Not passed to Check, which would throw before the file is closed.
  const int status = loc_writer_write(writer, file, LOC_DATABASE_VERSION_1);
  if (std::fclose(file) != 0 || status != 0) throw std::runtime_error("cannot write " + path);
  // Needs the file closed, since it is reopened by path. The fixed date lets tests compare against
  // a known value.
  SetCreatedAt(path, database.createdAt);
}

const LiblocDatabase& WorldFixture() {
  // Built on the first call and shared by later ones; the character pointers refer to string
  // literals, so they stay valid as long as the program runs.
  static const LiblocDatabase world{
      {
          {"8.0.0.0/8", "US", 3356, 0},
          {"8.0.0.0/16", "CA", 577, 0},  // nested, from the same first address
          {"8.8.8.0/24", "US", 15169, kAnycast},  // nested, and ahead of its sibling below
          {"8.8.4.0/24", "US", 15169, kAnycast},
          {"9.9.9.0/24", "CH", 19281, kAnycast},
          {"10.0.0.0/7", "US", 64502, 0},  // its lower half is private use
          {"20.0.0.0/16", "DE", 3320, 0},  // two neighbours with equal data
          {"20.1.0.0/16", "DE", 3320, 0},
          {"20.2.0.0/16", "DE", 3209, 0},  // a neighbour with another system
          {"41.0.0.0/16", "CI", 29571, 0},  // a system without a name
          {"45.0.0.0/16", "", 64500, 0},   // no country
          {"45.1.0.0/16", "", 0, kSatellite},
          {"45.2.0.0/16", "", 0, kAnonymousProxy},
          {"46.0.0.0/16", "EU", 64501, 0},  // a code beyond ISO 3166-1
          {"61.216.0.0/16", "TW", 3462, 0},  // a country with a common name
          {"193.0.14.0/23", "NL", 25152, 0},
          {"193.0.14.128/25", "NL", 25152, 0},  // nested with equal data
          {"202.12.27.0/24", "JP", 0, 0},       // no autonomous system
          {"2001:db8::/32", "US", 15169, 0},    // IPv6, left out
      },
      {
          {3356, "LEVEL3"},
          {577, "BACOM"},
          {15169, "GOOGLE"},
          {19281, "QUAD9-AS-1"},
          {64502, "COVER"},
          {3320, "DTAG"},
          {3209, "VODANET"},
          {64500, "NOCOUNTRY-AS"},
          {3462, "HINET"},
          {25152, "RIPE NCC"},
      },
      {{"EU", "European Union"}, {"US", "United States of America"}},
      1667023194,
  };
  return world;
}

}  // namespace testing_support
