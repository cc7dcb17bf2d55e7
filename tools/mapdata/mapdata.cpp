// mapdata: converts Natural Earth's countries as TopoJSON into the compiled outline of the route
// map (a C++ source of 16-bit deltas), at build time, on the machine that builds. Standard C++
// alone, so that a cross build can compile it for the build machine with its own compiler.
//
// usage: mapdata --output FILE.cpp --provenance TEXT [--coarse COUNTRIES.json] [--fine COUNTRIES.json]
// A detail without its file is compiled in empty, and the map draws without that outline.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

// As much of JSON as TopoJSON needs, numbers kept.
struct Json {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = Kind::kNull;
  double number = 0;
  std::string string;
  std::vector<Json> items;
  std::vector<std::string> keys;
  const Json* Member(std::string_view key) const {
    for (std::size_t k = 0; k < keys.size(); ++k) {
      if (keys[k] == key) return &items[k];
    }
    return nullptr;
  }
};

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}
  Json Document() {
    Json value = Value(0);
    Space();
    if (at_ != text_.size()) Fail("text after the value");
    return value;
  }

 private:
  [[noreturn]] void Fail(const char* why) {
    throw std::runtime_error("not TopoJSON at byte " + std::to_string(at_) + ": " + why);
  }
  void Space() {
    while (at_ < text_.size() && std::strchr(" \t\r\n", text_[at_]) != nullptr) ++at_;
  }
  bool Take(char c) {
    Space();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  Json Value(int depth) {
    if (depth > 64) Fail("nested too deep");
    Space();
    if (at_ >= text_.size()) Fail("unexpected end");
    Json value;
    const char c = text_[at_];
    if (c == '{') {
      ++at_;
      value.kind = Json::Kind::kObject;
      if (Take('}')) return value;
      do {
        Space();
        if (at_ >= text_.size() || text_[at_] != '"') Fail("a member name expected");
        value.keys.push_back(String());
        if (!Take(':')) Fail("':' expected");
        value.items.push_back(Value(depth + 1));
      } while (Take(','));
      if (!Take('}')) Fail("'}' expected");
    } else if (c == '[') {
      ++at_;
      value.kind = Json::Kind::kArray;
      if (Take(']')) return value;
      do {
        value.items.push_back(Value(depth + 1));
      } while (Take(','));
      if (!Take(']')) Fail("']' expected");
    } else if (c == '"') {
      value.kind = Json::Kind::kString;
      value.string = String();
    } else if (text_.substr(at_, 4) == "true" || text_.substr(at_, 5) == "false") {
      value.kind = Json::Kind::kBool;
      at_ += text_[at_] == 't' ? 4 : 5;
    } else if (text_.substr(at_, 4) == "null") {
      at_ += 4;
    } else {
      value.kind = Json::Kind::kNumber;
      const std::size_t start = at_;
      while (at_ < text_.size() && std::strchr("+-0123456789.eE", text_[at_]) != nullptr) ++at_;
      if (at_ == start) Fail("a value expected");
      value.number = std::stod(std::string(text_.substr(start, at_ - start)));
    }
    return value;
  }
  // Escapes are kept as they stand: names of countries are not compiled in.
  std::string String() {
    ++at_;
    const std::size_t start = at_;
    while (at_ < text_.size() && text_[at_] != '"') at_ += text_[at_] == '\\' ? 2 : 1;
    if (at_ >= text_.size()) Fail("unterminated string");
    return std::string(text_.substr(start, at_++ - start));
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

const Json& Need(const Json* value, const char* what) {
  if (value == nullptr) throw std::runtime_error(std::string("TopoJSON without ") + what);
  return *value;
}

double Wrap180(double longitude) {
  double wrapped = std::fmod(longitude + 180, 360);
  if (wrapped < 0) wrapped += 360;
  return wrapped - 180;
}

struct Outline {
  std::vector<std::uint32_t> ringSizes;
  std::vector<std::int16_t> deltas;
  std::size_t points = 0;
};

// Rings of hundredths of a degree, decoded from the topology's quantised, delta-coded arcs.
Outline Convert(const Json& topology) {
  const Json& transform = Need(topology.Member("transform"), "a transform");
  const Json& scale = Need(transform.Member("scale"), "a scale");
  const Json& translate = Need(transform.Member("translate"), "a translate");
  if (scale.items.size() != 2 || translate.items.size() != 2) {
    throw std::runtime_error("TopoJSON with a transform of other than two dimensions");
  }
  std::vector<std::vector<std::pair<double, double>>> arcs;
  for (const Json& arc : Need(topology.Member("arcs"), "arcs").items) {
    std::vector<std::pair<double, double>> points;
    double x = 0, y = 0;
    for (const Json& position : arc.items) {
      if (position.items.size() < 2) throw std::runtime_error("an arc's position without x, y");
      x += position.items[0].number;
      y += position.items[1].number;
      points.emplace_back(x * scale.items[0].number + translate.items[0].number,
                          y * scale.items[1].number + translate.items[1].number);
    }
    arcs.push_back(std::move(points));
  }
  const Json& objects = Need(topology.Member("objects"), "objects");
  const Json& countries = Need(objects.Member("countries"), "the countries object");

  Outline outline;
  std::int32_t lastX = 0, lastY = 0;
  auto addRing = [&](const Json& ringArcs) {
    std::vector<std::pair<double, double>> ring;
    for (const Json& index : ringArcs.items) {
      const long i = std::lround(index.number);
      const std::size_t which = static_cast<std::size_t>(i >= 0 ? i : ~i);
      if (which >= arcs.size()) throw std::runtime_error("a ring names an arc that is not there");
      std::vector<std::pair<double, double>> arc = arcs[which];
      if (i < 0) arc.assign(arcs[which].rbegin(), arcs[which].rend());
      // Each arc after the first starts where the one before ended.
      ring.insert(ring.end(), arc.begin() + (ring.empty() ? 0 : 1), arc.end());
    }
    // Hundredths of a degree, the longitudes run on without a jump across the 180th meridian,
    // repeated points dropped.
    std::vector<double> longitudes;
    double previous = 0, west = 1e9, east = -1e9;
    for (std::size_t k = 0; k < ring.size(); ++k) {
      const double lon = k == 0 ? ring[k].first : previous + Wrap180(ring[k].first - previous);
      previous = lon;
      longitudes.push_back(lon);
      west = std::min(west, lon);
      east = std::max(east, lon);
    }
    // A sliver along the 180th meridian, whose points take turns at either side of it, runs off
    // by whole turns when unwrapped: it keeps its longitudes as they are.
    if (east - west > 360) {
      for (std::size_t k = 0; k < ring.size(); ++k) longitudes[k] = ring[k].first;
    } else if (west >= 180 || east <= -180) {
      for (double& lon : longitudes) lon += west >= 180 ? -360 : 360;
    }
    std::vector<std::pair<std::int32_t, std::int32_t>> quantised;
    for (std::size_t k = 0; k < ring.size(); ++k) {
      const double lon = longitudes[k];
      const std::pair<std::int32_t, std::int32_t> q{
          static_cast<std::int32_t>(std::lround(lon * 100)),
          static_cast<std::int32_t>(std::lround(ring[k].second * 100))};
      if (q.first < -32768 || q.first > 32767) throw std::runtime_error("a ring beyond 327 degrees");
      if (!quantised.empty() && quantised.back() == q) continue;
      quantised.push_back(q);
    }
    if (quantised.size() < 3) return;
    outline.ringSizes.push_back(static_cast<std::uint32_t>(quantised.size()));
    for (const auto& [x, y] : quantised) {
      // Wrapping at 16 bits, as the reader's sums do.
      outline.deltas.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(x - lastX)));
      outline.deltas.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(y - lastY)));
      lastX = x;
      lastY = y;
    }
    outline.points += quantised.size();
  };
  for (const Json& geometry : Need(countries.Member("geometries"), "geometries").items) {
    const Json* type = geometry.Member("type");
    const Json* polygons = geometry.Member("arcs");
    if (type == nullptr || polygons == nullptr) continue;
    if (type->string == "Polygon") {
      for (const Json& ring : polygons->items) addRing(ring);
    } else if (type->string == "MultiPolygon") {
      for (const Json& polygon : polygons->items) {
        for (const Json& ring : polygon.items) addRing(ring);
      }
    }
  }
  return outline;
}

Outline Read(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  std::stringstream content;
  content << file.rdbuf();
  const std::string text = content.str();
  return Convert(Parser(text).Document());
}

template <class Number>
void WriteArray(std::ostream& out, const char* type, const std::string& name,
                const std::vector<Number>& values) {
  // An array of none is not C++: one unused element stands in.
  out << "const " << type << " " << name << "[] = {";
  if (values.empty()) out << "0";
  for (std::size_t i = 0; i < values.size(); ++i) {
    out << (i % 24 == 0 ? "\n" : "") << values[i] << ",";
  }
  out << "\n};\n";
}

void WriteOutline(std::ostream& out, const std::string& name, const Outline& outline) {
  WriteArray(out, "std::uint32_t", name + "RingSizes", outline.ringSizes);
  WriteArray(out, "std::int16_t", name + "Deltas", outline.deltas);
}

std::string Quoted(const std::string& value) {
  std::string quoted = "\"";
  for (const char c : value) {
    if (c == '"' || c == '\\') quoted += '\\';
    if (c == '\n') {
      quoted += "\\n";
      continue;
    }
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> options;
  for (int i = 1; i + 1 < argc; i += 2) options[argv[i]] = argv[i + 1];
  if (argc % 2 == 0 || options.count("--output") == 0) {
    std::cerr << "usage: mapdata --output FILE.cpp --provenance TEXT [--coarse COUNTRIES.json] "
                 "[--fine COUNTRIES.json]\n";
    return 2;
  }
  try {
    Outline coarse, fine;
    if (options.count("--coarse")) coarse = Read(options["--coarse"]);
    if (options.count("--fine")) fine = Read(options["--fine"]);
    std::ostringstream out;
    out << "// Generated by tools/mapdata: the route map's country outlines. Do not edit.\n"
        << "#include \"map/outline_data.h\"\n\nnamespace map::data {\n\nnamespace {\n\n";
    WriteOutline(out, "kCoarse", coarse);
    WriteOutline(out, "kFine", fine);
    out << "\n}  // namespace\n\n"
        << "const CompiledOutline kCoarse{kCoarseRingSizes, " << coarse.ringSizes.size()
        << ", kCoarseDeltas, " << coarse.points << "};\n"
        << "const CompiledOutline kFine{kFineRingSizes, " << fine.ringSizes.size()
        << ", kFineDeltas, " << fine.points << "};\n"
        << "const char kProvenance[] = " << Quoted(options["--provenance"]) << ";\n\n"
        << "}  // namespace map::data\n";
    // Written whole or not at all: a build stopped half-way leaves no half a source behind.
    const std::string path = options["--output"], partial = path + ".partial";
    {
      std::ofstream file(partial, std::ios::binary | std::ios::trunc);
      file << out.str();
      if (!file.flush()) throw std::runtime_error("cannot write " + partial);
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
      throw std::runtime_error("cannot rename " + partial + " to " + path);
    }
    std::cout << "mapdata: " << coarse.ringSizes.size() << " coarse rings (" << coarse.points
              << " points), " << fine.ringSizes.size() << " fine rings (" << fine.points
              << " points)\n";
  } catch (const std::exception& error) {
    std::cerr << "mapdata: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
