#include "patch/applying/patch_writer.h"

#include <algorithm>

#include "patch/matching/local_chunks.h"
#include "platform/file.h"
#include "platform/sha256.h"

namespace updater::patch {

namespace {

using platform::File;

constexpr std::size_t kCopyBlock = 1u << 20;
constexpr std::size_t kWriteBuffer = 1u << 20;

// The output: buffered writes, the whole digest, and each manifest chunk's digest where it is checked.
class CheckedOutput {
 public:
  CheckedOutput(File& file, const std::vector<RemoteChunk>& chunks, std::vector<bool> checked)
      : file_(file), chunks_(chunks), checked_(std::move(checked)) {
    buffer_.reserve(kWriteBuffer);
  }

  bool write(std::span<const std::uint8_t> bytes, std::string& error) {
    while (!bytes.empty()) {
      if (chunk_ >= chunks_.size()) {
        error = "mais bytes que o tamanho do arquivo";
        return false;
      }
      const auto& c = chunks_[chunk_];
      const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), c.offset + c.size - pos_));
      const auto piece = bytes.first(take);
      whole_.update(piece);
      if (checked_[chunk_]) part_.update(piece);
      if (!buffered(piece, error)) return false;
      pos_ += take;
      bytes = bytes.subspan(take);
      if (pos_ == c.offset + c.size) {
        if (checked_[chunk_]) {
          const std::string got = hex_of(part_.finish());
          if (got != c.hash) {
            error = "chunk " + std::to_string(chunk_) + " (offset=" + std::to_string(c.offset) +
                    ") montado não corresponde ao manifesto. Esperado: " + c.hash + ", Recebido: " + got;
            return false;
          }
        }
        ++chunk_;
      }
    }
    return true;
  }

  bool flush(std::string& error) {
    if (buffer_.empty()) return true;
    if (!file_.write_all(buffer_, error)) return false;
    buffer_.clear();
    return true;
  }

  std::uint64_t position() const { return pos_; }
  std::string digest() { return hex_of(whole_.finish()); }

 private:
  bool buffered(std::span<const std::uint8_t> piece, std::string& error) {
    if (buffer_.size() + piece.size() > kWriteBuffer && !flush(error)) return false;
    if (piece.size() >= kWriteBuffer) return file_.write_all(piece, error);
    buffer_.insert(buffer_.end(), piece.begin(), piece.end());
    return true;
  }

  File& file_;
  const std::vector<RemoteChunk>& chunks_;
  std::vector<bool> checked_;
  std::vector<std::uint8_t> buffer_;
  platform::Sha256 whole_;
  platform::Sha256 part_;
  std::size_t chunk_ = 0;
  std::uint64_t pos_ = 0;
};

}  // namespace

bool write_patched(const WriteOrder& order, const RangeFetch& fetch, std::string& error) {
  const auto& chunks = *order.chunks;
  const auto& plan = *order.plan;
  File source = File::open(order.source, File::Mode::Read, error);
  if (!source.is_open()) return false;
  File out = File::open(order.part, File::Mode::Truncate, error);
  if (!out.is_open()) return false;
  // A chunk copied whole from a local chunk of the same SHA-256 needs no second look; every other one is
  // checked as it is completed.
  std::vector<bool> checked(chunks.size());
  for (std::size_t i = 0; i < chunks.size(); ++i) checked[i] = i >= plan.whole.size() || !plan.whole[i];
  CheckedOutput output(out, chunks, std::move(checked));

  std::vector<std::uint8_t> block(kCopyBlock);
  for (const auto& op : plan.ops) {
    if (op.kind == PatchOp::Kind::Copy) {
      if (!source.seek(op.from, error)) return false;
      for (std::uint64_t left = op.length; left > 0;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
        if (!source.read_exact({block.data(), n}, error)) return false;
        if (!output.write({block.data(), n}, error)) return false;
        left -= n;
      }
      continue;
    }
    std::string sink_error;
    const bool got = fetch(op.from, op.length, [&](std::span<const std::uint8_t> piece) { return output.write(piece, sink_error); }, error);
    if (!sink_error.empty()) {
      error = sink_error;
      return false;
    }
    if (!got) return false;
  }
  if (!output.flush(error)) return false;
  if (output.position() != order.size) {
    error = "arquivo montado com " + std::to_string(output.position()) + " de " + std::to_string(order.size) + " bytes";
    return false;
  }
  // On disk before it can take the game file's place: the version recorded after the run stands for
  // files that survive a power cut.
  if (!out.sync(error)) return false;
  const std::string digest = output.digest();
  if (digest != order.hash) {
    error = "Hash do arquivo atualizado não corresponde ao esperado. Esperado: " + order.hash + ", Recebido: " + digest;
    return false;
  }
  return true;
}

}  // namespace updater::patch
