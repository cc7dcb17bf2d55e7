// MaxMind DB files (format 2.0) written: the search tree, the data section with shared parts, the
// metadata. The same calls give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace dbbuild::mmdb {

// An address of the tree as one number: IPv6 whole, IPv4 in the low 32 bits (in an IPv6 tree
// that is ::a.b.c.d, the IPv4 subtree at ::/96).
using Bits = unsigned __int128;

// A value of the data section. A map keeps its keys in the order given, so that the bytes do not
// depend on a hash; kStored stands for a value already stored, written as a pointer to it.
struct Value {
  enum class Kind : std::uint8_t {
    kString, kDouble, kUint16, kUint32, kUint64, kInt32, kBool, kMap, kArray, kStored
  };
  Kind kind = Kind::kMap;
  std::string text;           // kString
  double real = 0;            // kDouble
  std::uint64_t whole = 0;    // the unsigned types, kInt32's bits, kBool, kStored's offset
  std::vector<Value> items;   // kArray; kMap as key, value, key, value...

  static Value String(std::string text);
  static Value Double(double value);
  static Value Uint16(std::uint16_t value);
  static Value Uint32(std::uint32_t value);
  static Value Uint64(std::uint64_t value);
  static Value Int32(std::int32_t value);
  static Value Bool(bool value);
  static Value Stored(std::uint32_t offset);
  static Value Array(std::vector<Value> items);
  // The pairs' keys become string items.
  static Value Map(std::vector<std::pair<std::string, Value>> pairs);
};

// The data section: each stored value once. A part of a value (a map, a string, a key) whose bytes
// were stored before becomes a pointer to them where the pointer is shorter, so that a country's
// names or an AS's organisation shared by a million records is written once.
class DataSection {
 public:
  // share: parts met again become pointers (not in the metadata, which readers decode apart).
  explicit DataSection(bool share = true) : share_(share) {}

  // The value's offset in the section; a value with the bytes of one stored before gets its
  // offset and adds nothing.
  std::uint32_t Store(const Value& value);
  const std::string& Bytes() const { return bytes_; }

 private:
  // An inline part of an encoding: where it lies in it, and how long it is.
  struct Part {
    std::size_t at;
    std::size_t size;
  };
  void Encode(const Value& value, std::string* out, std::vector<Part>* parts);
  // value's encoding into out: a pointer where that is shorter, else its bytes.
  void EncodeShared(const Value& value, std::string* out, std::vector<Part>* parts);
  bool Find(std::string_view encoded, std::uint32_t* offset) const;
  void Remember(std::size_t offset, std::size_t size);

  bool share_;
  std::string bytes_;
  // The offset of stored bytes by their hash; bytes_ grows, so it keeps no views into it. Of two
  // encodings with one hash the first is shared, the second written again.
  std::unordered_map<std::size_t, std::uint32_t> offsets_;
};

// What the file says of itself.
struct WriterMetadata {
  std::string databaseType;
  std::vector<std::string> languages;
  std::vector<std::pair<std::string, std::string>> description;  // language, text
  std::uint64_t buildEpoch = 0;  // seconds since 1970-01-01 UTC
};

// A MaxMind DB file being made: networks into its search tree, their records into its data
// section. A network replaces whatever its addresses held before, so nested networks go in widest
// first.
class Writer {
 public:
  // ipVersion 4 or 6: the tree's depth, 32 or 128 bits.
  explicit Writer(int ipVersion);

  int IpVersion() const { return bits_ == 128 ? 6 : 4; }
  DataSection& Data() { return data_; }

  // The network of prefixLength leading bits of address leads to the record at the data offset.
  // False, with the reason, for a length beyond the tree's depth or address bits beyond it.
  bool Insert(Bits address, int prefixLength, std::uint32_t record, std::string* error);
  // The addresses first..last, as the fewest networks that cover them exactly.
  bool InsertRange(Bits first, Bits last, std::uint32_t record, std::string* error);

  // The network (an IPv6 tree's ::ffff:0:0/96, 2002::/16...) leads into the IPv4 subtree at
  // ::/96, so that its addresses read as the IPv4 address in their next 32 bits. False where the
  // network already holds data of its own, or there is no IPv4 subtree: the alias is not made.
  bool AliasIpv4(Bits address, int prefixLength, std::string* error);

  std::size_t NodeCount() const { return nodes_.size() / 2; }
  std::size_t NetworkCount() const { return networks_; }

  // The whole file; empty, with the reason, where its records cannot address it (more than
  // 32-bit records hold). The record size is the smallest of 24, 28 and 32 bits that does.
  std::string Finish(const WriterMetadata& metadata, std::string* error) const;

 private:
  // A record as the tree keeps it before the file's numbering: a node, a data offset, or empty.
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  static constexpr std::uint32_t kData = 0x80000000u;

  bool Place(Bits address, int prefixLength, std::uint32_t value, std::string* error);
  int Bit(Bits address, int depth) const {
    return static_cast<int>((address >> (bits_ - 1 - depth)) & 1);
  }

  int bits_;
  std::vector<std::uint32_t> nodes_;  // left, right of node k at 2k, 2k+1
  DataSection data_;
  // The nodes on the way to the last network placed, by depth: the next network shares the
  // ones of its common leading bits, so that networks in order cost only their new nodes.
  std::vector<std::uint32_t> path_;
  int pathDepth_ = 1;
  Bits last_ = 0;
  std::size_t networks_ = 0;
  bool aliased_ = false;  // the IPv4 subtree is shared from here on: no more networks
};

}  // namespace dbbuild::mmdb
