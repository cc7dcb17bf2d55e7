// MaxMind DB files written: a binary search tree of nodes numbered as they are made, the data
// section's values sharing their repeated parts by pointer, the metadata map at the end.
#include "tools/dbbuild/mmdb_writer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>

namespace dbbuild::mmdb {
namespace {

// The format's type numbers.
enum Type : int {
  // Numbers up to 7 fit the top three bits of the control byte. The larger ones go into a second
  // byte less 7, so an array (11) has zero type bits and a byte of 4.
  kPointer = 1, kString = 2, kDouble = 3, kUint16 = 5, kUint32 = 6, kMap = 7,
  kInt32 = 8, kUint64 = 9, kArray = 11, kBoolean = 14,
};

// A control byte (and the extended type's byte and the size's bytes) for a value of the type
// holding size bytes or items.
void Control(int type, std::size_t size, std::string* out) {
  std::uint8_t control = type <= 7 ? static_cast<std::uint8_t>(type << 5) : 0;
  std::uint8_t extra[3];
  int extraBytes = 0;
  // The low five bits hold sizes up to 28. The values 29, 30 and 31 announce one, two or three
  // size bytes, which count from where the shorter form ends. A string of 300 bytes gets 0x40 | 30
  // = 0x5E, then 300 - 285 = 15 as 0x00 0x0F.
  if (size < 29) {
    control |= static_cast<std::uint8_t>(size);
  } else if (size < 29 + 256) {
    control |= 29;
    extra[0] = static_cast<std::uint8_t>(size - 29);
    extraBytes = 1;
  } else if (size < 285 + 65536) {
    control |= 30;
    const std::size_t rest = size - 285;
    extra[0] = static_cast<std::uint8_t>(rest >> 8);
    extra[1] = static_cast<std::uint8_t>(rest);
    extraBytes = 2;
  } else {
    control |= 31;
    const std::size_t rest = size - 65821;
    extra[0] = static_cast<std::uint8_t>(rest >> 16);
    extra[1] = static_cast<std::uint8_t>(rest >> 8);
    extra[2] = static_cast<std::uint8_t>(rest);
    extraBytes = 3;
  }
  out->push_back(static_cast<char>(control));
  // The extended type's byte comes before the size bytes, and readers depend on that order.
  if (type > 7) out->push_back(static_cast<char>(type - 7));
  out->append(reinterpret_cast<const char*>(extra), static_cast<std::size_t>(extraBytes));
}

// The big-endian bytes of value, leading zero bytes left out (none at all for 0).
void Unsigned(int type, std::uint64_t value, std::string* out) {
  // The bound of 8 is tested before the shift, since shifting a 64-bit number by 64 is undefined.
  // 300 takes two bytes, 0x01 0x2C, and 0 only the control byte with size 0.
  int size = 0;
  while (size < 8 && (value >> (8 * size)) != 0) ++size;
  Control(type, static_cast<std::size_t>(size), out);
  for (int k = size - 1; k >= 0; --k) out->push_back(static_cast<char>(value >> (8 * k)));
}

// The pointer to offset, in the fewest bytes the format's four sizes allow.
void Pointer(std::uint32_t offset, std::string* out) {
  // Bits 3 and 4 of the first byte give the pointer's length, and in the three shorter forms its
  // low three bits are the top of the number. The middle two forms count from the end of the form
  // before: offset 3000 is stored as 3000 - 2048 = 952, giving 0x28 0x03 0xB8.
  if (offset < 2048) {
    out->push_back(static_cast<char>(0x20 | (offset >> 8)));
    out->push_back(static_cast<char>(offset));
  } else if (offset < 526336) {
    const std::uint32_t rest = offset - 2048;
    out->push_back(static_cast<char>(0x28 | (rest >> 16)));
    out->push_back(static_cast<char>(rest >> 8));
    out->push_back(static_cast<char>(rest));
  } else if (offset < 134744064) {
    const std::uint32_t rest = offset - 526336;
    out->push_back(static_cast<char>(0x30 | (rest >> 24)));
    out->push_back(static_cast<char>(rest >> 16));
    out->push_back(static_cast<char>(rest >> 8));
    out->push_back(static_cast<char>(rest));
  } else {
    // The longest form holds the offset whole, with nothing subtracted.
    out->push_back(static_cast<char>(0x38));
    for (int k = 3; k >= 0; --k) out->push_back(static_cast<char>(offset >> (8 * k)));
  }
}

// The limits have to match those in Pointer, because EncodeShared decides by this size whether a
// pointer pays off.
std::size_t PointerSize(std::uint32_t offset) {
  return offset < 2048 ? 2 : offset < 526336 ? 3 : offset < 134744064 ? 4 : 5;
}

// Zero gives 128, so in InsertRange a range that starts at address 0 is not limited by its
// alignment.
int CountTrailingZeros(Bits value) {
  const auto low = static_cast<std::uint64_t>(value);
  if (low != 0) return std::countr_zero(low);
  const auto high = static_cast<std::uint64_t>(value >> 64);
  return high != 0 ? 64 + std::countr_zero(high) : 128;
}

int CountLeadingZeros(Bits value) {
  const auto high = static_cast<std::uint64_t>(value >> 64);
  if (high != 0) return std::countl_zero(high);
  return 64 + std::countl_zero(static_cast<std::uint64_t>(value));
}

}  // namespace

Value Value::String(std::string text) {
  Value value;
  value.kind = Kind::kString;
  value.text = std::move(text);
  return value;
}
Value Value::Double(double real) {
  Value value;
  value.kind = Kind::kDouble;
  value.real = real;
  return value;
}
namespace {

// A value held in the whole number: the integers, a truth, an offset already stored.
Value Whole(Value::Kind kind, std::uint64_t whole) {
  Value value;
  value.kind = kind;
  value.whole = whole;
  return value;
}

}  // namespace

Value Value::Uint16(std::uint16_t whole) { return Whole(Kind::kUint16, whole); }
Value Value::Uint32(std::uint32_t whole) { return Whole(Kind::kUint32, whole); }
Value Value::Uint64(std::uint64_t whole) { return Whole(Kind::kUint64, whole); }
// The cast through 32 bits keeps the sign from spreading into the upper half of whole: -1 is held
// as 0xFFFFFFFF, and Encode tests bit 31 for the sign.
Value Value::Int32(std::int32_t whole) {
  return Whole(Kind::kInt32, static_cast<std::uint32_t>(whole));
}
Value Value::Bool(bool truth) { return Whole(Kind::kBool, truth ? 1 : 0); }
Value Value::Stored(std::uint32_t offset) { return Whole(Kind::kStored, offset); }
Value Value::Array(std::vector<Value> items) {
  Value value;
  value.kind = Kind::kArray;
  value.items = std::move(items);
  return value;
}
// Keys and values alternate in items, so a map of n pairs holds 2n items, and Encode halves that
// for the size it writes.
Value Value::Map(std::vector<std::pair<std::string, Value>> pairs) {
  Value value;
  value.kind = Kind::kMap;
  value.items.reserve(2 * pairs.size());
  for (auto& [key, item] : pairs) {
    value.items.push_back(String(key));
    value.items.push_back(std::move(item));
  }
  return value;
}

std::uint32_t DataSection::Store(const Value& value) {
  // A stored value is its own offset; a pointer to a pointer is not allowed.
  if (value.kind == Value::Kind::kStored) return static_cast<std::uint32_t>(value.whole);
  std::string encoded;
  std::vector<Part> parts;
  // The outermost value goes through Encode, not EncodeShared, so what is looked up and stored is
  // the value itself and not a pointer. Its parts are compared only with values stored earlier: a
  // part repeated inside this one value is written out each time.
  Encode(value, &encoded, &parts);
  std::uint32_t offset = 0;
  if (Find(encoded, &offset)) return offset;
  offset = static_cast<std::uint32_t>(bytes_.size());
  bytes_ += encoded;
  Remember(offset, encoded.size());
  // Remember hashes the bytes in bytes_, so the parts are registered only once the value has been
  // appended. Their positions count from the value's start and become section offsets here.
  for (const Part& part : parts) Remember(offset + part.at, part.size);
  return offset;
}

void DataSection::Encode(const Value& value, std::string* out, std::vector<Part>* parts) {
  using Kind = Value::Kind;
  switch (value.kind) {
    case Kind::kString:
      Control(kString, value.text.size(), out);
      *out += value.text;
      break;
    case Kind::kDouble: {
      Control(kDouble, 8, out);
      // The double's bits are copied into an integer so that the shifts put out the highest byte
      // first, whatever the host's byte order.
      std::uint64_t bits = 0;
      std::memcpy(&bits, &value.real, sizeof bits);
      for (int k = 7; k >= 0; --k) out->push_back(static_cast<char>(bits >> (8 * k)));
      break;
    }
    case Kind::kUint16: Unsigned(kUint16, value.whole, out); break;
    case Kind::kUint32: Unsigned(kUint32, value.whole, out); break;
    case Kind::kUint64: Unsigned(kUint64, value.whole, out); break;
    case Kind::kInt32:
      // A negative number needs all four bytes for its sign.
      if (value.whole & 0x80000000u) {
        Control(kInt32, 4, out);
        for (int k = 3; k >= 0; --k) out->push_back(static_cast<char>(value.whole >> (8 * k)));
      } else {
        Unsigned(kInt32, value.whole, out);
      }
      break;
    // A boolean has no payload: its truth sits in the size bits, so true is 0x01 followed by the
    // type byte 0x07.
    case Kind::kBool: Control(kBoolean, value.whole ? 1 : 0, out); break;
    case Kind::kMap:
    case Kind::kArray:
      Control(value.kind == Kind::kMap ? kMap : kArray,
              value.kind == Kind::kMap ? value.items.size() / 2 : value.items.size(), out);
      for (const Value& item : value.items) EncodeShared(item, out, parts);
      break;
    case Kind::kStored: Pointer(static_cast<std::uint32_t>(value.whole), out); break;
  }
}

void DataSection::EncodeShared(const Value& value, std::string* out, std::vector<Part>* parts) {
  // A stored value is written as a pointer and not listed as a part, so later values are not led
  // to a pointer through it.
  if (value.kind == Value::Kind::kStored || !share_) {
    Encode(value, out, parts);
    return;
  }
  std::string encoded;
  std::vector<Part> inner;
  Encode(value, &encoded, &inner);
  std::uint32_t offset = 0;
  // Short parts gain only from near offsets. The key "en" takes 3 bytes, so it becomes a pointer
  // below offset 2048, where that costs 2, and is written out again beyond, where it would cost 3
  // or more.
  if (Find(encoded, &offset) && PointerSize(offset) < encoded.size()) {
    Pointer(offset, out);
    return;
  }
  // The position is taken before the append. The inner parts count from this part's start and are
  // shifted by it to count from the start of out.
  const std::size_t at = out->size();
  *out += encoded;
  parts->push_back({at, encoded.size()});
  for (const Part& part : inner) parts->push_back({at + part.at, part.size});
}

bool DataSection::Find(std::string_view encoded, std::uint32_t* offset) const {
  if (!share_) return false;
  const auto found = offsets_.find(std::hash<std::string_view>{}(encoded));
  // Equal hashes do not prove equal bytes, so the stored bytes are compared too. A mismatch counts
  // as not found, and the value is simply written again.
  if (found == offsets_.end() || bytes_.compare(found->second, encoded.size(), encoded) != 0) {
    return false;
  }
  *offset = found->second;
  return true;
}

void DataSection::Remember(std::size_t offset, std::size_t size) {
  // Nothing shorter than the shortest pointer is worth pointing to.
  if (!share_ || size <= 2) return;
  // emplace leaves an existing entry alone, so the earliest offset for a hash stays, which is also
  // the one with the shortest pointer.
  offsets_.emplace(std::hash<std::string_view>{}(std::string_view(bytes_).substr(offset, size)),
                   static_cast<std::uint32_t>(offset));
}

Writer::Writer(int ipVersion) : bits_(ipVersion == 6 ? 128 : 32) {
  // Node 0 is the root, with both halves empty. path_[0] keeps naming it, because Place writes
  // only entries from 1 on.
  nodes_ = {kEmpty, kEmpty};
  path_.assign(static_cast<std::size_t>(bits_) + 1, 0);
}

bool Writer::Insert(Bits address, int prefixLength, std::uint32_t record, std::string* error) {
  // In a tree record the top bit marks a data offset, so an offset has to fit the 31 bits below
  // it.
  if (record >= kData) {
    *error = "a data offset beyond 2 GiB";
    return false;
  }
  ++networks_;
  return Place(address, prefixLength, kData | record, error);
}

bool Writer::Place(Bits address, int prefixLength, std::uint32_t value, std::string* error) {
  if (aliased_) {
    *error = "networks go in before the aliases, which share the IPv4 subtree";
    return false;
  }
  if (prefixLength < 0 || prefixLength > bits_) {
    *error = "a prefix length of " + std::to_string(prefixLength) + " in a tree of " +
             std::to_string(bits_) + " bits";
    return false;
  }
  // A /24 in an IPv4 tree leaves 8 host bits and a mask of 0xFF, which the address must not touch.
  // Shifting by the full 128 bits is undefined, hence the separate cases for a zero prefix and for
  // the IPv6 tree.
  const int hostBits = bits_ - prefixLength;
  const Bits host = hostBits >= 128 ? ~Bits{0} : (Bits{1} << hostBits) - 1;
  const Bits outside = bits_ == 128 ? 0 : ~((Bits{1} << bits_) - 1);
  if ((address & outside) != 0 || (address & host) != 0) {
    *error = "an address with bits beyond its prefix of " + std::to_string(prefixLength);
    return false;
  }
  // The root's two records: a network of the whole space is both halves.
  if (prefixLength == 0) {
    return Place(0, 1, value, error) && Place(Bits{1} << (bits_ - 1), 1, value, error);
  }
  // The count of common leading bits lets the walk resume inside the previous network's path.
  // CountLeadingZeros works on 128 bits, so an IPv4 tree takes off the 96 unused ones.
  const Bits differ = address ^ last_;
  const int common = differ == 0 ? bits_ : CountLeadingZeros(differ) - (128 - bits_);
  int depth = std::min({pathDepth_ - 1, common, prefixLength - 1});
  std::uint32_t node = path_[static_cast<std::size_t>(depth)];
  for (; depth < prefixLength - 1; ++depth) {
    // An index is kept and not a reference, because the push_backs below can move nodes_.
    const std::size_t slot = 2 * std::size_t{node} + static_cast<std::size_t>(Bit(address, depth));
    std::uint32_t next = nodes_[slot];
    if (next == kEmpty || (next & kData)) {
      // A wider network's record is split: both halves keep it until this one replaces its part.
      next = static_cast<std::uint32_t>(nodes_.size() / 2);
      const std::uint32_t held = nodes_[slot];
      nodes_.push_back(held);
      nodes_.push_back(held);
      nodes_[slot] = next;
    }
    node = next;
    path_[static_cast<std::size_t>(depth) + 1] = node;
  }
  // Overwriting the record cuts off any narrower networks below it, which is why the widest must
  // go in first.
  nodes_[2 * std::size_t{node} + static_cast<std::size_t>(Bit(address, prefixLength - 1))] = value;
  // Entries of path_ beyond this depth come from earlier networks and may lead into a part just
  // cut off, so the next walk must not start from them.
  pathDepth_ = prefixLength;
  last_ = address;
  return true;
}

bool Writer::InsertRange(Bits first, Bits last, std::uint32_t record, std::string* error) {
  const Bits top = bits_ == 128 ? ~Bits{0} : (Bits{1} << bits_) - 1;
  if (first > last || last > top) {
    *error = "a range that ends before it starts or beyond the tree's addresses";
    return false;
  }
  // The whole space is handled apart because the loop cannot shift by 128: in an IPv6 tree it
  // would insert two halves and count two networks.
  if (first == 0 && last == top) return Insert(0, 0, record, error);
  while (true) {
    // The widest block aligned at first that stays within last.
    int size = std::min(CountTrailingZeros(first), bits_);
    while (size > 0 && (size >= 128 || ((Bits{1} << size) - 1) > last - first)) --size;
    if (!Insert(first, bits_ - size, record, error)) return false;
    const Bits end = first + ((Bits{1} << size) - 1);
    // The end is tested before stepping on, since a range up to the highest IPv6 address would
    // wrap round to 0.
    if (end == last) return true;
    first = end + 1;
  }
}

bool Writer::AliasIpv4(Bits address, int prefixLength, std::string* error) {
  if (bits_ != 128 || prefixLength < 1 || prefixLength > 96) {
    *error = "an alias of the IPv4 subtree needs an IPv6 tree and a prefix of at most 96 bits";
    return false;
  }
  std::uint32_t ipv4 = 0;
  // Follows the 96 zero bits of ::/96 down the left records. It must end at a node: if that space
  // is empty or covered by a single record, there is no subtree to share.
  for (int depth = 0; depth < 96; ++depth) {
    ipv4 = nodes_[2 * std::size_t{ipv4}];
    if (ipv4 == kEmpty || (ipv4 & kData)) {
      *error = "the tree has no IPv4 subtree to alias";
      return false;
    }
  }
  std::uint32_t node = 0;
  // Unlike Place, this walk refuses to split a network's record. Once it has made a node, all
  // below is empty and neither refusal can follow, so a refused alias leaves the tree as it was.
  for (int depth = 0; depth < prefixLength - 1; ++depth) {
    const std::size_t slot = 2 * std::size_t{node} + static_cast<std::size_t>(Bit(address, depth));
    if (nodes_[slot] == kEmpty) {
      nodes_[slot] = static_cast<std::uint32_t>(nodes_.size() / 2);
      nodes_.push_back(kEmpty);
      nodes_.push_back(kEmpty);
    } else if (nodes_[slot] & kData) {
      *error = "the network to alias lies inside a network of the file's own";
      return false;
    }
    node = nodes_[slot];
  }
  // No node is added from here on, so a reference into nodes_ stays valid.
  std::uint32_t& slot =
      nodes_[2 * std::size_t{node} + static_cast<std::size_t>(Bit(address, prefixLength - 1))];
  if (slot != kEmpty) {
    *error = "the network to alias holds networks of the file's own";
    return false;
  }
  slot = ipv4;
  aliased_ = true;
  pathDepth_ = 1;
  return true;
}

std::string Writer::Finish(const WriterMetadata& metadata, std::string* error) const {
  const std::uint64_t nodeCount = nodes_.size() / 2;
  const std::string& data = data_.Bytes();
  // The largest record: the data section's last offset, after the nodes and the separator.
  const std::uint64_t largest = nodeCount + 16 + data.size();
  // The tests run upward, so the last limit reached decides the size.
  int recordSize = 24;
  if (largest >= (std::uint64_t{1} << 24)) recordSize = 28;
  if (largest >= (std::uint64_t{1} << 28)) recordSize = 32;
  if (largest >= (std::uint64_t{1} << 32)) {
    *error = "the tree and the data section exceed what 32-bit records address";
    return {};
  }
  // Turns the tree's own marks into the file's numbering: nodes keep their number, the node count
  // itself means empty, and data follows after the 16 separator bytes. With 1000 nodes, data
  // offset 40 becomes 1000 + 16 + 40 = 1056.
  const auto resolve = [&](std::uint32_t record) -> std::uint32_t {
    if (record == kEmpty) return static_cast<std::uint32_t>(nodeCount);
    if (record & kData) return static_cast<std::uint32_t>(nodeCount + 16 + (record & ~kData));
    return record;
  };
  std::string out;
  // A node is two records, so recordSize / 4 is its length in bytes: 6, 7 or 8. The extra 4096 is
  // only room for the metadata, and the string still grows if that is longer.
  out.reserve(nodeCount * static_cast<std::uint64_t>(recordSize) / 4 + 16 + data.size() + 4096);
  char node[8];
  for (std::uint64_t k = 0; k < nodeCount; ++k) {
    const std::uint32_t left = resolve(nodes_[2 * k]);
    const std::uint32_t right = resolve(nodes_[2 * k + 1]);
    std::size_t size = 0;
    switch (recordSize) {
      case 24:
        node[0] = static_cast<char>(left >> 16), node[1] = static_cast<char>(left >> 8);
        node[2] = static_cast<char>(left), node[3] = static_cast<char>(right >> 16);
        node[4] = static_cast<char>(right >> 8), node[5] = static_cast<char>(right);
        size = 6;
        break;
      case 28:
        // The middle byte holds the high nibbles: the left record's above the right one's.
        node[0] = static_cast<char>(left >> 16), node[1] = static_cast<char>(left >> 8);
        node[2] = static_cast<char>(left);
        // Left 0x1234567 and right 0x89ABCDE share the byte 0x18 here, and the node reads 23 45 67
        // 18 9A BC DE.
        node[3] = static_cast<char>(((left >> 24) & 0x0F) << 4 | ((right >> 24) & 0x0F));
        node[4] = static_cast<char>(right >> 16), node[5] = static_cast<char>(right >> 8);
        node[6] = static_cast<char>(right);
        size = 7;
        break;
      default:
        for (int b = 0; b < 4; ++b) {
          node[b] = static_cast<char>(left >> (24 - 8 * b));
          node[4 + b] = static_cast<char>(right >> (24 - 8 * b));
        }
        size = 8;
    }
    out.append(node, size);
  }
  // These bytes are the 16 that resolve adds to each data offset, so the two must change together.
  out.append(16, '\0');
  out += data;
  // Readers search for this marker from the end of the file to find the metadata, which therefore
  // has to come last.
  out += "\xAB\xCD\xEFMaxMind.com";

  std::vector<Value> languages;
  for (const std::string& language : metadata.languages) languages.push_back(Value::String(language));
  std::vector<std::pair<std::string, Value>> description;
  for (const auto& [language, text] : metadata.description) {
    description.emplace_back(language, Value::String(text));
  }
  // The metadata's own section has no pointers: readers decode it apart from the data.
  DataSection section(false);
  // The offset returned is not needed, as the map is the section's only value and starts at 0. The
  // keys keep this order in the file.
  section.Store(Value::Map({
      {"binary_format_major_version", Value::Uint16(2)},
      {"binary_format_minor_version", Value::Uint16(0)},
      {"build_epoch", Value::Uint64(metadata.buildEpoch)},
      {"database_type", Value::String(metadata.databaseType)},
      {"description", Value::Map(std::move(description))},
      {"ip_version", Value::Uint16(static_cast<std::uint16_t>(IpVersion()))},
      {"languages", Value::Array(std::move(languages))},
      {"node_count", Value::Uint32(static_cast<std::uint32_t>(nodeCount))},
      {"record_size", Value::Uint16(static_cast<std::uint16_t>(recordSize))},
  }));
  out += section.Bytes();
  return out;
}

}  // namespace dbbuild::mmdb
