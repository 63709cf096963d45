#include "http/file_sender.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "http/byte_range.h"

namespace game_service {
namespace {

// The open file and one block of buffer live as long as the answer. (A mapping would save a copy, but a
// file truncated while it is being served would then kill the service with SIGBUS.)
struct OpenFile {
  int fd = -1;
  std::vector<char> buffer;
  ~OpenFile() {
    if (fd >= 0) close(fd);
  }
};

constexpr size_t kBlock = 256u << 10;
// Under a total rate the blocks are smaller, so that many answers sharing it take turns finely.
constexpr size_t kRatedBlock = 64u << 10;

void reply_text(httplib::Response& res, int status, const char* text) {
  res.status = status;
  res.set_content(text, "text/plain; charset=utf-8");
}

}  // namespace

std::string served_line(const ServedFile& served) {
  std::string range = served.partial ? "bytes=" + std::to_string(served.start) + "-" +
                                           std::to_string(served.start + served.length - 1)
                                     : std::string("whole");
  return "game-service: served " + served.target + " " + range + " sent " + std::to_string(served.sent);
}

void send_file(const httplib::Request& req, httplib::Response& res, const std::filesystem::path& file,
               const std::string& content_type, const ServedObserver& observer, TotalRate* rate) {
  // The range is answered here, in full; the library must not cut the answer (or an error text) again.
  const_cast<httplib::Request&>(req).ranges.clear();
  auto file_ref = std::make_shared<OpenFile>();
  file_ref->fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (file_ref->fd < 0 || fstat(file_ref->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    reply_text(res, 404, "Not Found");
    return;
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  ByteRange range = resolve_range(req.get_header_value("Range"), size);
  res.set_header("Accept-Ranges", "bytes");
  if (range.kind == ByteRange::Kind::Unsatisfiable) {
    res.set_header("Content-Range", "bytes */" + std::to_string(size));
    reply_text(res, 416, "Range Not Satisfiable");
    return;
  }
  if (range.kind == ByteRange::Kind::Partial) {
    res.status = 206;
    res.set_header("Content-Range", "bytes " + std::to_string(range.start) + "-" +
                                        std::to_string(range.start + range.length - 1) + "/" + std::to_string(size));
  } else {
    res.status = 200;
  }
  const bool observed = observer && req.method == "GET";
  auto served = std::make_shared<ServedFile>(
      ServedFile{req.path, range.kind == ByteRange::Kind::Partial, range.start, range.length, 0});
  if (range.length == 0) {
    res.set_content("", content_type);
    if (observed) observer(*served);
    return;
  }
  const std::uint64_t start = range.start;
  res.set_content_provider(
      static_cast<size_t>(range.length), content_type,
      [file_ref, start, served, rate](size_t offset, size_t length, httplib::DataSink& sink) {
        auto& buf = file_ref->buffer;
        if (buf.empty()) buf.resize(rate ? kRatedBlock : kBlock);
        size_t want = length < buf.size() ? length : buf.size();
        ssize_t got = pread(file_ref->fd, buf.data(), want, static_cast<off_t>(start + offset));
        if (got > 0 && rate) rate->take(static_cast<size_t>(got));
        // A file cut short while being served ends the answer early rather than padding it.
        if (got <= 0 || !sink.write(buf.data(), static_cast<size_t>(got))) return false;
        served->sent += static_cast<std::uint64_t>(got);
        return true;
      },
      // Runs when the answer is over, whether or not all of it was written.
      [served, observer, observed](bool) {
        if (observed) observer(*served);
      });
}

}  // namespace game_service
