// The MaxMind DB writer: files it writes, read back at every network's edges by libmaxminddb and
// by MaxMind's Perl reader; nesting, both families, aliases, record sizes, sharing, refusals.
#include <arpa/inet.h>
#include <maxminddb.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/database_image.h"
#include "tools/dbbuild/mmdb_writer.h"

namespace {

namespace fs = std::filesystem;
using dbbuild::mmdb::Bits;
using dbbuild::mmdb::Value;
using testing_support::TempDirectory;

// Folds the sixteen bytes in network order, so the first group of the text ends in the top 16
// bits. A prefix such as 2002:: can then be tested by shifting the value right by 112.
Bits V6(const char* text) {
  unsigned char bytes[16];
  EXPECT_EQ(inet_pton(AF_INET6, text, bytes), 1) << text;
  Bits value = 0;
  for (unsigned char byte : bytes) value = value << 8 | byte;
  return value;
}

Bits V4(const char* text) {
  in_addr address{};
  EXPECT_EQ(inet_pton(AF_INET, text, &address), 1) << text;
  return ntohl(address.s_addr);
}

// An address of an IPv6 tree as a reader takes it: IPv4 ones (the ::/96 subtree) dotted.
std::string Text(Bits value, bool ipv6Tree) {
  // INET6_ADDRSTRLEN is the longer of the two text limits, so one buffer serves both branches.
  char text[INET6_ADDRSTRLEN];
  if (!ipv6Tree || value >> 32 == 0) {
    in_addr address{htonl(static_cast<std::uint32_t>(value))};
    inet_ntop(AF_INET, &address, text, sizeof text);
  } else {
    unsigned char bytes[16];
    // Fills the bytes from the last to the first, taking the low eight bits each time and shifting
    // them out.
    for (int k = 15; k >= 0; --k, value >>= 8) bytes[k] = static_cast<unsigned char>(value);
    inet_ntop(AF_INET6, bytes, text, sizeof text);
  }
  return text;
}

// A network as the test wrote it: its addresses and the id in its record.
struct Written {
  // Both bounds are inclusive, so a single address has first equal to last and the top of the
  // address space needs no value beyond it.
  Bits first;
  Bits last;
  std::uint32_t id;
};

// The id an address must read: the last network written that holds it; an alias reads the IPv4
// address it stands for.
std::optional<std::uint32_t> Expected(const std::vector<Written>& networks, Bits address,
                                      bool aliases) {
  // Maps ::ffff:a.b.c.d to a.b.c.d by keeping the low 32 bits. The result is below 2^32, so the
  // 2002::/16 test on the next line cannot match it as well.
  if (aliases && address >> 32 == 0xFFFF) address &= 0xFFFFFFFFu;
  if (aliases && address >> 112 == 0x2002) address = (address >> 80) & 0xFFFFFFFFu;
  std::optional<std::uint32_t> id;
  for (const Written& network : networks) {
    if (network.first <= address && address <= network.last) id = network.id;
  }
  return id;
}

// Every network's edges: the addresses just outside and just inside it.
std::vector<Bits> Edges(const std::vector<Written>& networks, Bits top) {
  std::vector<Bits> edges;
  for (const Written& network : networks) {
    // Bits is unsigned, so stepping below 0 would wrap to the highest address. The test against
    // top guards the other end in the same way.
    if (network.first > 0) edges.push_back(network.first - 1);
    edges.push_back(network.first);
    edges.push_back(network.last);
    if (network.last < top) edges.push_back(network.last + 1);
  }
  return edges;
}

// What libmaxminddb reads at an address: the record's id, or none.
class Opened {
 public:
  explicit Opened(const fs::path& path) {
    // The file is mapped, not copied, and stays in use until the destructor runs. The status is
    // kept because a constructor has no return value; tests must check it before any lookup.
    status_ = MMDB_open(path.c_str(), MMDB_MODE_MMAP, &db_);
  }
  ~Opened() {
    // Only a successful open leaves something to close.
    if (status_ == MMDB_SUCCESS) MMDB_close(&db_);
  }
  int status() const { return status_; }
  MMDB_s& db() { return db_; }

  // An address without a record gives an empty result. Lookup errors and a record lacking an id
  // are also reported as test failures, so they cannot pass for an address that holds nothing.
  std::optional<std::uint32_t> Id(const std::string& address) {
    int gai = 0, error = 0;
    MMDB_lookup_result_s result = MMDB_lookup_string(&db_, address.c_str(), &gai, &error);
    EXPECT_EQ(gai, 0) << address;
    EXPECT_EQ(error, MMDB_SUCCESS) << address;
    if (!result.found_entry) return {};
    MMDB_entry_data_s data{};
    // The trailing nullptr ends the variable-length list of path keys.
    EXPECT_EQ(MMDB_get_value(&result.entry, &data, "id", nullptr), MMDB_SUCCESS) << address;
    return data.has_data ? std::optional<std::uint32_t>(data.uint32) : std::nullopt;
  }

  // Follows the path of map keys and returns the value as text. An address with no record gives
  // "(none)", a record without that path "(missing)", so a test can tell the two apart.
  std::string Text(const std::string& address, std::vector<const char*> path) {
    int gai = 0, error = 0;
    MMDB_lookup_result_s result = MMDB_lookup_string(&db_, address.c_str(), &gai, &error);
    if (!result.found_entry) return "(none)";
    // libmaxminddb finds the end of the path by a null pointer. The vector is taken by value, so
    // the caller's is not changed.
    path.push_back(nullptr);
    MMDB_entry_data_s data{};
    if (MMDB_aget_value(&result.entry, &data, path.data()) != MMDB_SUCCESS || !data.has_data) {
      return "(missing)";
    }
    // The string points into the mapped file and has no terminating zero, so its length must come
    // from data_size.
    if (data.type == MMDB_DATA_TYPE_UTF8_STRING) return std::string(data.utf8_string, data.data_size);
    if (data.type == MMDB_DATA_TYPE_DOUBLE) return std::to_string(data.double_value);
    if (data.type == MMDB_DATA_TYPE_UINT32) return std::to_string(data.uint32);
    return "(type " + std::to_string(data.type) + ")";
  }

 private:
  MMDB_s db_{};
  int status_ = -1;
};

// Lines of the Perl reader by address: the fields after it, tab-separated.
std::map<std::string, std::vector<std::string>> PerlReads(const fs::path& file,
                                                          const std::vector<std::string>& addresses,
                                                          const fs::path& scratch) {
  std::string command = std::string("perl '") + READ_MMDB + "' '" + file.string() + "'";
  // The addresses go unquoted: they consist of hex digits, colons and dots, which the shell leaves
  // alone.
  for (const std::string& address : addresses) command += " " + address;
  command += " > '" + scratch.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(scratch);
  std::map<std::string, std::vector<std::string>> reads;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string key;
    std::getline(fields, key, '\t');
    // Fields are appended, so an address that appears on two lines keeps its first answer at index
    // 0, the one the edge check compares.
    std::vector<std::string>& row = reads[key];
    for (std::string field; std::getline(fields, field, '\t');) row.push_back(field);
  }
  return reads;
}

// A record of the GeoIP2 City schema with the test's id.
Value Record(std::uint32_t id, const std::string& city,
             std::uint32_t country, std::uint32_t asn, double latitude) {
  std::vector<std::pair<std::string, Value>> pairs{{"id", Value::Uint32(id)}};
  // An empty city leaves out both the city and the location, so the keys are absent instead of
  // holding empty values.
  if (!city.empty()) {
    pairs.emplace_back("city", Value::Map({{"names", Value::Map({{"en", Value::String(city)}})}}));
    pairs.emplace_back("location", Value::Map({{"latitude", Value::Double(latitude)},
                                               {"longitude", Value::Double(-latitude / 2)}}));
  }
  // Refers to a country map already in the data section by what Store returned for it. It must
  // come from the same writer's section.
  pairs.emplace_back("country", Value::Stored(country));
  // Zero stands for no autonomous system: neither the number nor the name is written.
  if (asn != 0) {
    pairs.emplace_back("autonomous_system_number", Value::Uint32(asn));
    pairs.emplace_back("autonomous_system_organization", Value::String("Network " + std::to_string(asn)));
  }
  return Value::Map(std::move(pairs));
}

dbbuild::mmdb::WriterMetadata TestMetadata() {
  dbbuild::mmdb::WriterMetadata metadata;
  metadata.databaseType = "Test-City";
  metadata.languages = {"en", "de"};
  metadata.description = {{"en", "a test file"}, {"de", "eine Testdatei"}};
  // A fixed time, not the clock, so that two files built from the same networks can be compared
  // byte for byte.
  metadata.buildEpoch = 1780000000;
  return metadata;
}

// WriteWorld appends each network it inserts to written_, and CheckEveryEdge derives both its
// probes and the expected ids from that list. A test must write before it checks, and clear the
// list before writing another world.
class MmdbWriter : public ::testing::Test {
 protected:
  // The fixture: nested IPv4 and IPv6 networks, ranges that are no single network, networks
  // without a city and without an AS, the edges of both spaces; the aliases where asked.
  std::string WriteWorld(bool aliases, std::size_t padding = 0) {
    dbbuild::mmdb::Writer writer(6);
    dbbuild::mmdb::DataSection& data = writer.Data();
    const std::uint32_t germany = data.Store(Value::Map(
        {{"iso_code", Value::String("DE")},
         {"names", Value::Map({{"en", Value::String("Germany")},
                               {"de", Value::String("Deutschland")}})}}));
    const std::uint32_t japan = data.Store(Value::Map(
        {{"iso_code", Value::String("JP")},
         {"names", Value::Map({{"en", Value::String("Japan")}, {"de", Value::String("Japan")}})}}));
    // No record points to this string; it only enlarges the data section. Being stored before the
    // records, it also pushes them far enough back that pointers to them need more bits.
    if (padding > 0) data.Store(Value::String(std::string(padding, 'x')));
    struct Network {
      Bits first, last;
      const char* city;
      std::uint32_t country, asn;
    };
    const std::vector<Network> networks{
        {V4("0.0.0.0"), V4("0.0.0.255"), "Zero", germany, 1},
        {V4("10.0.0.0"), V4("10.255.255.255"), "Berlin", germany, 3320},
        {V4("10.1.0.0"), V4("10.1.255.255"), "", germany, 3320},          // nested, no city
        {V4("10.1.2.128"), V4("10.1.2.255"), "Hamburg", germany, 0},       // nested, no AS
        {V4("1.2.3.4"), V4("1.2.3.200"), "Tokyo", japan, 2497},            // no single network
        {V4("255.255.255.255"), V4("255.255.255.255"), "Top", japan, 7},
        {V6("2001:db8::"), V6("2001:db8:ffff:ffff:ffff:ffff:ffff:ffff"), "Munich", germany, 680},
        {V6("2001:db8:1::"), V6("2001:db8:1:ffff:ffff:ffff:ffff:ffff"), "", japan, 0},
        {V6("2400:cb00::1"), V6("2400:cb00::ff"), "Osaka", japan, 13335},
        {V6("ffff:ffff:ffff:ffff:ffff:ffff:ffff:fff0"), ~Bits{0}, "End", japan, 9},
    };
    for (std::size_t k = 0; k < networks.size(); ++k) {
      const Network& n = networks[k];
      const auto id = static_cast<std::uint32_t>(k + 1);
      const std::uint32_t record =
          data.Store(Record(id, n.city, n.country, n.asn, 10.0 + static_cast<double>(k)));
      std::string error;
      EXPECT_TRUE(writer.InsertRange(n.first, n.last, record, &error)) << error;
      written_.push_back({n.first, n.last, id});
    }
    if (aliases) {
      std::string error;
      // The aliases come after all insertions because they share the finished IPv4 subtree.
      EXPECT_TRUE(writer.AliasIpv4(V6("::ffff:0:0"), 96, &error)) << error;
      EXPECT_TRUE(writer.AliasIpv4(V6("2002::"), 16, &error)) << error;
      // Networks after the aliases would write into the shared IPv4 subtree.
      EXPECT_FALSE(writer.Insert(V6("2003::"), 16, 0, &error));
    }
    std::string error;
    std::string bytes = writer.Finish(TestMetadata(), &error);
    EXPECT_FALSE(bytes.empty()) << error;
    return bytes;
  }

  // Reads the file at every edge (and, with aliases, at the aliases of the IPv4 edges) through
  // both readers and compares each with what was written.
  void CheckEveryEdge(const fs::path& file, bool aliases) {
    std::vector<Bits> probes = Edges(written_, ~Bits{0});
    if (aliases) {
      for (Bits edge : Edges(written_, ~Bits{0})) {
        if (edge >> 32 != 0) continue;
        probes.push_back(Bits{0xFFFF} << 32 | edge);
        probes.push_back(Bits{0x2002} << 112 | edge << 80);
      }
    }
    Opened db(file);
    ASSERT_EQ(db.status(), MMDB_SUCCESS) << MMDB_strerror(db.status());
    std::vector<std::string> texts;
    for (Bits probe : probes) texts.push_back(Text(probe, true));
    auto perl = PerlReads(file, texts, directory_.path() / "perl.txt");
    for (std::size_t k = 0; k < probes.size(); ++k) {
      const std::optional<std::uint32_t> want = Expected(written_, probes[k], aliases);
      const std::string& address = texts[k];
      EXPECT_EQ(db.Id(address), want) << address;
      // Checked first because operator[] would add an empty row for an unknown address, and at(0)
      // would then throw.
      ASSERT_TRUE(perl.count(address)) << address;
      EXPECT_EQ(perl[address].at(0), want ? std::to_string(*want) : "-") << "Perl: " << address;
    }
  }

  TempDirectory directory_;
  std::vector<Written> written_;
};

TEST_F(MmdbWriter, EveryEdgeReadsWhatWasWrittenThroughBothReaders) {
  for (const bool aliases : {false, true}) {
    SCOPED_TRACE(aliases ? "with aliases" : "without aliases");
    // Without this the second pass would probe every network twice, since WriteWorld only appends.
    written_.clear();
    const fs::path file = directory_.Write("world.mmdb", WriteWorld(aliases));
    CheckEveryEdge(file, aliases);
  }
}

TEST_F(MmdbWriter, RecordsReadWholeWithTheirSharedParts) {
  const fs::path file = directory_.Write("world.mmdb", WriteWorld(true));
  Opened db(file);
  ASSERT_EQ(db.status(), MMDB_SUCCESS);
  EXPECT_EQ(db.Text("10.0.0.1", {"city", "names", "en"}), "Berlin");
  EXPECT_EQ(db.Text("10.0.0.1", {"country", "names", "de"}), "Deutschland");
  EXPECT_EQ(db.Text("10.0.0.1", {"country", "iso_code"}), "DE");
  // Berlin is at index 1 of the fixture, so its latitude is 10 + 1 and its longitude -11 / 2. Both
  // sides go through std::to_string, which makes the digits comparable.
  EXPECT_EQ(db.Text("10.0.0.1", {"location", "latitude"}), std::to_string(11.0));
  EXPECT_EQ(db.Text("10.0.0.1", {"location", "longitude"}), std::to_string(-5.5));
  EXPECT_EQ(db.Text("10.0.0.1", {"autonomous_system_organization"}), "Network 3320");
  // Without a city: country and AS; without an AS: city and country.
  EXPECT_EQ(db.Text("10.1.0.1", {"city", "names", "en"}), "(missing)");
  EXPECT_EQ(db.Text("10.1.0.1", {"autonomous_system_number"}), "3320");
  EXPECT_EQ(db.Text("10.1.2.200", {"city", "names", "en"}), "Hamburg");
  EXPECT_EQ(db.Text("10.1.2.200", {"autonomous_system_number"}), "(missing)");
  EXPECT_EQ(db.Text("::ffff:10.1.2.200", {"city", "names", "en"}), "Hamburg");
  // The groups a01 and 2c8 are the bytes 10, 1, 2 and 200. The final ::1 lies below the embedded
  // address and does not affect the lookup.
  EXPECT_EQ(db.Text("2002:a01:2c8::1", {"city", "names", "en"}), "Hamburg");
  EXPECT_EQ(db.Text("2001:db8:1::5", {"country", "names", "en"}), "Japan");

  // The country map and the repeated key are written once, the records point to them.
  std::ifstream in(file, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  const auto count = [&](const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t at = bytes.find(needle); at != std::string::npos; at = bytes.find(needle, at + 1)) ++n;
    return n;
  };
  // Five records name Germany, yet its map is in the file once. The key below belongs to the eight
  // records with an AS.
  EXPECT_EQ(count("Deutschland"), 1u);
  EXPECT_EQ(count("autonomous_system_organization"), 1u);

  // The metadata as libmaxminddb reads it; the Perl reader agrees.
  const MMDB_metadata_s& m = db.db().metadata;
  EXPECT_EQ(std::string(m.database_type), "Test-City");
  EXPECT_EQ(m.ip_version, 6);
  EXPECT_EQ(m.record_size, 24);
  EXPECT_EQ(m.build_epoch, 1780000000u);
  EXPECT_EQ(m.binary_format_major_version, 2);
  ASSERT_EQ(m.languages.count, 2u);
  EXPECT_EQ(std::string(m.languages.names[1]), "de");
  ASSERT_EQ(m.description.count, 2u);
  // With no addresses the reader is run just for its metadata row, whose fields are found by
  // position: type at 0, record size at 2, node count at 3, languages at 5.
  auto perl = PerlReads(file, {}, directory_.path() / "perl.txt");
  ASSERT_EQ(perl["metadata"].size(), 6u);
  EXPECT_EQ(perl["metadata"][0], "Test-City");
  EXPECT_EQ(perl["metadata"][2], "24");
  EXPECT_EQ(perl["metadata"][3], std::to_string(m.node_count));
  EXPECT_EQ(perl["metadata"][5], "en,de");
}

TEST_F(MmdbWriter, LargeDataTakesWiderRecordsThatStillReadAtEveryEdge) {
  // Past 16 Mi of nodes and data, 24-bit records cannot address the section: 28-bit ones do.
  const fs::path file = directory_.Write("wide.mmdb", WriteWorld(true, 17u << 20));
  Opened db(file);
  ASSERT_EQ(db.status(), MMDB_SUCCESS);
  EXPECT_EQ(db.db().metadata.record_size, 28);
  CheckEveryEdge(file, true);
}

TEST_F(MmdbWriter, SameInputsGiveTheSameBytes) {
  const std::string once = WriteWorld(true);
  written_.clear();
  EXPECT_EQ(WriteWorld(true), once);
}

TEST_F(MmdbWriter, Ipv4TreeAndRefusals) {
  dbbuild::mmdb::Writer writer(4);
  const std::uint32_t record = writer.Data().Store(Value::Map({{"id", Value::Uint32(1)}}));
  std::string error;
  EXPECT_TRUE(writer.InsertRange(V4("192.0.2.0"), V4("192.0.2.9"), record, &error)) << error;
  EXPECT_FALSE(writer.Insert(V4("192.0.2.1"), 24, record, &error)) << "host bits set";
  EXPECT_FALSE(writer.Insert(V4("192.0.2.0"), 33, record, &error)) << "longer than the tree";
  EXPECT_FALSE(writer.Insert(Bits{1} << 40, 24, record, &error)) << "beyond IPv4";
  EXPECT_FALSE(writer.InsertRange(V4("10.0.0.9"), V4("10.0.0.1"), record, &error));
  EXPECT_FALSE(writer.AliasIpv4(V6("::ffff:0:0"), 96, &error)) << "no IPv6 tree";
  const fs::path file = directory_.Write("v4.mmdb", writer.Finish(TestMetadata(), &error));
  Opened db(file);
  ASSERT_EQ(db.status(), MMDB_SUCCESS);
  EXPECT_EQ(db.db().metadata.ip_version, 4);
  EXPECT_EQ(db.Id("192.0.2.9"), 1u);
  // This address lies inside the /24 refused above, so it also shows that a refused insertion left
  // nothing in the tree.
  EXPECT_EQ(db.Id("192.0.2.10"), std::nullopt);
  EXPECT_EQ(db.Id("192.0.1.255"), std::nullopt);

  // An alias is not made over a network of the file's own.
  dbbuild::mmdb::Writer six(6);
  const std::uint32_t six_record = six.Data().Store(Value::Map({{"id", Value::Uint32(2)}}));
  EXPECT_FALSE(six.AliasIpv4(V6("::ffff:0:0"), 96, &error)) << "no IPv4 subtree yet";
  // Prefix lengths count from the top of the 128-bit tree, so an IPv4 /8 is 96 + 8. The alias
  // refused just before does not block insertions, as one that was made does.
  EXPECT_TRUE(six.Insert(V4("10.0.0.0"), 96 + 8, six_record, &error)) << error;
  EXPECT_TRUE(six.Insert(V6("2002:1::"), 32, six_record, &error)) << error;
  // 2002:1::/32, inserted above, lies within 2002::/16, so the alias would replace it. The other
  // prefix is free and can still be aliased afterwards.
  EXPECT_FALSE(six.AliasIpv4(V6("2002::"), 16, &error));
  EXPECT_TRUE(six.AliasIpv4(V6("::ffff:0:0"), 96, &error)) << error;
}

}  // namespace
