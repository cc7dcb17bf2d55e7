// PNG: the signature, IHDR, the picture in zlib's stored blocks as one IDAT, IEND.
#include "map/png_writer.h"

#include <algorithm>
#include <array>

namespace map {

namespace {

// Checksums the bytes from the given offset to the end. The table is built once, on the first
// call, and holds the CRC of each byte value with the lowest bit taken first. PNG's CRC-32 needs
// both the start value of all ones and the final inversion.
std::uint32_t Crc32(const std::string& bytes, std::size_t from) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> made{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
      made[n] = c;
    }
    return made;
  }();
  std::uint32_t crc = 0xffffffffu;
  for (std::size_t i = from; i < bytes.size(); ++i) {
    crc = table[(crc ^ static_cast<unsigned char>(bytes[i])) & 0xff] ^ (crc >> 8);
  }
  return crc ^ 0xffffffffu;
}

// Highest byte first, as PNG stores its integers and zlib its checksum.
void Put32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
}

void Chunk(std::string& out, const char* type, const std::string& data) {
  Put32(out, static_cast<std::uint32_t>(data.size()));
  // Taken after the length, because a chunk's CRC covers its type and data but not its length.
  const std::size_t start = out.size();
  out += type;
  out += data;
  Put32(out, Crc32(out, start));
}

}  // namespace

std::string EncodePng(int width, int height, const std::uint32_t* pixels) {
  std::string raw;
  // Each row takes a filter byte and three bytes a pixel, so a 2 by 2 picture needs 14.
  raw.reserve(static_cast<std::size_t>(height) * (1 + 3 * static_cast<std::size_t>(width)));
  for (int y = 0; y < height; ++y) {
    raw += '\0';  // no filter
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
      raw += static_cast<char>((p >> 16) & 0xff);
      raw += static_cast<char>((p >> 8) & 0xff);
      raw += static_cast<char>(p & 0xff);
    }
  }
  std::string zlib = "\x78\x01";
  // The test for zero lets empty data pass once, as deflate needs a final block even then.
  for (std::size_t at = 0; at < raw.size() || at == 0;) {
    // A stored block's length has 16 bits: 70000 bytes become blocks of 65535 and 4465.
    const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
    const bool last = at + n == raw.size();
    zlib += static_cast<char>(last ? 1 : 0);
    zlib += static_cast<char>(n & 0xff);
    zlib += static_cast<char>(n >> 8);
    // The length is followed by its complement, low byte first like the length itself.
    zlib += static_cast<char>(~n & 0xff);
    zlib += static_cast<char>((~n >> 8) & 0xff);
    zlib.append(raw, at, n);
    at += n;
    if (last) break;
  }
  // Adler-32 runs over the raw bytes, not the block headers; reducing at each step keeps both sums
  // within 16 bits.
  std::uint32_t a = 1, b = 0;
  for (const char c : raw) {
    a = (a + static_cast<unsigned char>(c)) % 65521;
    b = (b + a) % 65521;
  }
  Put32(zlib, (b << 16) | a);

  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  Put32(header, static_cast<std::uint32_t>(width));
  Put32(header, static_cast<std::uint32_t>(height));
  // The explicit length keeps the zero bytes, at the first of which a plain literal would end.
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", zlib);
  Chunk(png, "IEND", "");
  return png;
}

}  // namespace map
