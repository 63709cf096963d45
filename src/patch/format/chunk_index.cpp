/*
 * Writes and reads the fine chunk index. encode_index lays out the fixed header, the table of
 * counts per manifest chunk and the entries in one buffer. A reader takes the header first with
 * parse_header, which bounds everything after it, then each manifest chunk's slice of entries with
 * parse_part. Every integer goes through the byte-by-byte little-endian helpers here, so the
 * result does not depend on the host's byte order.
 */
#include "patch/format/chunk_index.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace updater::patch {

namespace {

constexpr std::uint8_t kMagic[4] = {'V', 'Q', 'C', 'I'};

void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_u64(std::vector<std::uint8_t>& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Assembles from the highest byte down, so p[0] ends in the low byte: bytes 01 02 read as 0x0201.
std::uint64_t get_le(const std::uint8_t* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
void put_params(std::vector<std::uint8_t>& out, const CdcParams& p) {
  put_u32(out, p.min);
  put_u32(out, p.avg);
  put_u32(out, p.max);
}
CdcParams get_params(const std::uint8_t* p) {
  return {static_cast<std::uint32_t>(get_le(p, 4)), static_cast<std::uint32_t>(get_le(p + 4, 4)),
          static_cast<std::uint32_t>(get_le(p + 8, 4))};
}

}  // namespace

bool params_sound(const CdcParams& p) {
  // A min of at least 64 lets the cutter fill its hash over 64 whole bytes before the first place
  // it may cut, and a power-of-two avg gives a whole number of mask bits.
  return p.min >= 64 && p.min <= p.avg && p.avg <= p.max && std::has_single_bit(p.avg);
}

std::vector<std::uint8_t> encode_index(std::uint64_t file_size, const CdcParams& coarse, const CdcParams& fine,
                                       const std::vector<std::vector<FineChunk>>& parts) {
  std::uint64_t entries = 0;
  for (const auto& part : parts) entries += part.size();
  std::vector<std::uint8_t> out;
  out.reserve(index_header_bytes(parts.size()) + kIndexEntryBytes * entries);
  out.insert(out.end(), std::begin(kMagic), std::end(kMagic));
  put_u32(out, kIndexFormatVersion);
  put_u64(out, file_size);
  put_params(out, coarse);
  put_params(out, fine);
  put_u32(out, static_cast<std::uint32_t>(parts.size()));
  put_u32(out, static_cast<std::uint32_t>(entries));
  for (const auto& part : parts) put_u32(out, static_cast<std::uint32_t>(part.size()));
  for (const auto& part : parts) {
    for (const auto& c : part) {
      // Stored as size - 1, so sizes 1 to 65536 fit in 16 bits; parse_part adds the 1 back.
      put_u16(out, static_cast<std::uint16_t>(c.size - 1));
      out.insert(out.end(), c.digest.begin(), c.digest.end());
    }
  }
  return out;
}

bool parse_header(std::span<const std::uint8_t> bytes, std::uint64_t file_size, std::size_t coarse_count,
                  std::uint64_t index_size, IndexHeader& out, std::string& error) {
  // Checked before any fixed-offset read, so the reads of the fixed part and the count table stay
  // within bytes.
  if (bytes.size() < index_header_bytes(coarse_count)) {
    error = "índice curto demais";
    return false;
  }
  const std::uint8_t* p = bytes.data();
  if (std::memcmp(p, kMagic, 4) != 0 || get_le(p + 4, 4) != kIndexFormatVersion) {
    error = "formato de índice desconhecido";
    return false;
  }
  out.file_size = get_le(p + 8, 8);
  out.coarse = get_params(p + 16);
  out.fine = get_params(p + 28);
  const std::uint64_t count = get_le(p + 40, 4);
  out.entries = get_le(p + 44, 4);
  if (out.file_size != file_size || count != coarse_count) {
    error = "índice não corresponde ao arquivo do manifesto";
    return false;
  }
  if (!params_sound(out.coarse) || !params_sound(out.fine) || out.fine.max > kMaxFineChunk) {
    error = "parâmetros de corte inválidos no índice";
    return false;
  }
  out.counts.resize(coarse_count);
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < coarse_count; ++i) {
    out.counts[i] = static_cast<std::uint32_t>(get_le(p + kIndexFixedBytes + 4 * i, 4));
    sum += out.counts[i];
  }
  // The declared sizes must add up exactly: with C = 3 and E = 500, the index must be 48 + 12 +
  // 5000 = 5060 bytes.
  if (sum != out.entries || out.total_bytes() != index_size) {
    error = "tabela do índice não corresponde ao seu tamanho";
    return false;
  }
  return true;
}

bool parse_part(std::span<const std::uint8_t> bytes, std::uint32_t count, std::uint64_t size, std::vector<FineChunk>& out,
                std::string& error) {
  if (bytes.size() != static_cast<std::uint64_t>(count) * kIndexEntryBytes) {
    error = "parte do índice com tamanho errado";
    return false;
  }
  out.clear();
  out.reserve(count);
  std::uint64_t total = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* e = bytes.data() + static_cast<std::size_t>(i) * kIndexEntryBytes;
    FineChunk c;
    // A stored 0 is a 1-byte chunk, so no entry is empty and each one moves total forward.
    c.size = static_cast<std::uint32_t>(get_le(e, 2)) + 1;
    std::copy(e + 2, e + kIndexEntryBytes, c.digest.begin());
    total += c.size;
    out.push_back(c);
  }
  if (total != size) {
    error = "chunks do índice não cobrem o chunk do manifesto (" + std::to_string(total) + " de " + std::to_string(size) + " bytes)";
    return false;
  }
  return true;
}

}  // namespace updater::patch
