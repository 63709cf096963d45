// Game file hosting: whole files, HEAD, single ranges, the bearer token and paths that try to leave the
// files folder.
#include <algorithm>
#include <fstream>
#include <mutex>
#include <vector>

#include "service_fixture.h"

namespace game_service::test {
namespace {

class FileRoutesTest : public ServiceTest {
 protected:
  // kSize is large enough that every range case lands inside the file. The first unsatisfiable
  // offset is exactly 300000, which RangeAnswers uses for its 416 cases.
  static constexpr size_t kSize = 300000;

  void SetUp() override {
    ServiceTest::SetUp();
    content_.resize(kSize);
    // A fixed seed gives the same bytes on every run, so a failing comparison always points at the
    // same data.
    std::mt19937 rng(7);
    for (auto& c : content_) c = static_cast<char>(rng());
    // The folders "1.0.0/data" correspond to the URL prefix /files/1.0.0/data/. The file name
    // contains a space, which path_ writes as %20, so the route has to decode it.
    auto dir = settings_.effective_files_dir() / "1.0.0" / "data";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "pack 1.pck", std::ios::binary).write(content_.data(), static_cast<std::streamsize>(kSize));
    // Opening the stream and flushing it creates a file of zero bytes. That file must come back as
    // a 200 with an empty body for a plain GET and as a 416 for any range.
    std::ofstream(dir / "empty.txt", std::ios::binary).flush();
    // secret.txt is written straight into dir_, not under the files folder.
    // PathsCannotLeaveTheFilesFolder checks that its text never appears in any answer.
    std::ofstream(dir_ / "secret.txt") << "not for download";
    add_user("alice", "alice-pass");
    token_ = login("alice", "alice-pass");
    // An ASSERT here stops the test when login fails, so no request is ever judged with an empty
    // token.
    ASSERT_FALSE(token_.empty());
  }

  // Range requests still carry the bearer header; otherwise they would be answered 401 before any
  // range handling.
  httplib::Headers with_range(const std::string& range) const {
    auto h = bearer(token_);
    h.emplace("Range", range);
    return h;
  }

  // The observer is registered before the service runs. It is called on the server's threads, so
  // each line is appended under served_mutex_.
  void before_run(GameService& service) override {
    service.on_file_served([this](const ServedFile& served) {
      std::lock_guard lock(served_mutex_);
      served_.push_back(served_line(served));
    });
  }

  // The lines told so far; the observer runs once an answer is over, which may be just after the client
  // has read it, so this waits a little for `count` of them.
  std::vector<std::string> served_lines(size_t count) {
    // The loop polls 200 times at 10 ms, about 2 s in total, and returns as soon as `count` lines
    // exist. After that it returns whatever has arrived, so a missing line shows up as a
    // mismatched vector rather than a hang.
    for (int i = 0; i < 200; ++i) {
      {
        std::lock_guard lock(served_mutex_);
        if (served_.size() >= count) return served_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard lock(served_mutex_);
    return served_;
  }

  std::string content_;
  std::string token_;
  const std::string path_ = "/files/1.0.0/data/pack%201.pck";
  std::mutex served_mutex_;
  std::vector<std::string> served_;
};

TEST_F(FileRoutesTest, WholeFileAndHead) {
  auto get = client().Get(path_, bearer(token_));
  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 200);
  EXPECT_EQ(get->body, content_);
  EXPECT_EQ(get->get_header_value("Accept-Ranges"), "bytes");

  auto head = client().Head(path_, bearer(token_));
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(kSize));
  EXPECT_TRUE(head->body.empty());

  auto empty = client().Get("/files/1.0.0/data/empty.txt", bearer(token_));
  EXPECT_EQ(empty->status, 200);
  EXPECT_TRUE(empty->body.empty());
}

TEST_F(FileRoutesTest, RangeAnswers) {
  struct Case {
    std::string range;
    size_t start;
    size_t length;
  };
  // The expected Content-Range end is start + length - 1. For example, "bytes=-16" resolves to
  // start 299984, giving "bytes 299984-299999/300000". For "bytes=299000-400000" the length is cut
  // to 1000.
  const Case cases[] = {
      {"bytes=0-1023", 0, 1024},               // start
      {"bytes=100000-165535", 100000, 65536},  // middle
      {"bytes=299990-", 299990, 10},           // open-ended
      {"bytes=299000-400000", 299000, 1000},   // last byte past the end is cut to it
      {"bytes=-16", kSize - 16, 16},           // suffix
      {"bytes=" + std::to_string(kSize - 1) + "-", kSize - 1, 1},
  };
  for (const auto& c : cases) {
    auto res = client().Get(path_, with_range(c.range));
    ASSERT_TRUE(res) << c.range;
    EXPECT_EQ(res->status, 206) << c.range;
    EXPECT_EQ(res->body, content_.substr(c.start, c.length)) << c.range;
    EXPECT_EQ(
        res->get_header_value("Content-Range"),
        "bytes " + std::to_string(c.start) + "-" + std::to_string(c.start + c.length - 1) + "/" + std::to_string(kSize))
        << c.range;
    // HEAD with the same Range must report the partial length, not kSize.
    auto head = client().Head(path_, with_range(c.range));
    EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(c.length)) << c.range;
  }
  for (std::string past : {"bytes=300000-", "bytes=300000-300100", "bytes=999999-"}) {
    auto res = client().Get(path_, with_range(past));
    EXPECT_EQ(res->status, 416) << past;
    EXPECT_EQ(res->get_header_value("Content-Range"), "bytes */300000") << past;
  }
  // The empty file has no byte 0, so even the open range "bytes=0-" cannot be satisfied.
  auto empty = client().Get("/files/1.0.0/data/empty.txt", with_range("bytes=0-"));
  EXPECT_EQ(empty->status, 416);
}

TEST_F(FileRoutesTest, EachFileAnswerIsToldWithTheBytesSent) {
  ASSERT_EQ(client().Get(path_, bearer(token_))->status, 200);
  ASSERT_EQ(client().Get(path_, with_range("bytes=100000-165535"))->status, 206);
  ASSERT_EQ(client().Get(path_, with_range("bytes=-16"))->status, 206);
  ASSERT_EQ(client().Get("/files/1.0.0/data/empty.txt", bearer(token_))->status, 200);
  // Answers without a file's bytes are not told.
  ASSERT_EQ(client().Head(path_, bearer(token_))->status, 200);
  // Only the four answers above that carried file bytes should produce a served line. The suffix
  // range is reported resolved, as bytes=299984-299999.
  ASSERT_EQ(client().Get(path_, with_range("bytes=300000-"))->status, 416);
  ASSERT_EQ(client().Get("/files/missing.bin", bearer(token_))->status, 404);
  ASSERT_EQ(client().Get(path_)->status, 401);

  auto lines = served_lines(4);
  // The second read happens after the pause, so a fifth line that arrives late is still caught.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // room for a line that should not come
  lines = served_lines(4);
  // Observers on different connections may finish in any order, so the lines are sorted before
  // comparing.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "game-service: served /files/1.0.0/data/empty.txt whole sent 0",
                       "game-service: served /files/1.0.0/data/pack 1.pck bytes=100000-165535 sent 65536",
                       "game-service: served /files/1.0.0/data/pack 1.pck bytes=299984-299999 sent 16",
                       "game-service: served /files/1.0.0/data/pack 1.pck whole sent 300000",
                   }));
}

TEST_F(FileRoutesTest, ConnectionsKeptOpenByALauncherBatchDoNotHoldBackOthers) {
  // A launcher's batch: a hundred downloads at once, whose connections then stay open for reuse.
  std::vector<std::unique_ptr<httplib::Client>> kept;
  // Each client stays in `kept` until the test ends, so all 100 keep-alive connections are still
  // open during the later request.
  for (int i = 0; i < 100; ++i) {
    kept.push_back(std::make_unique<httplib::Client>("127.0.0.1", port_));
    kept.back()->set_keep_alive(true);
    ASSERT_EQ(kept.back()->Get("/files/1.0.0/data/empty.txt", bearer(token_))->status, 200) << i;
  }
  // A further request is answered at once, not after the kept connections' keep-alive time (5 s).
  auto next = client();
  // A 2 s read timeout is shorter than the 5 s keep-alive time. A server whose workers are all
  // waiting on idle kept connections would make this request time out.
  next.set_read_timeout(2, 0);
  auto res = next.Get(path_, with_range("bytes=0-15"));
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 206);
}

TEST_F(FileRoutesTest, NeedsAValidToken) {
  // Without any Authorization header the answer is a JSON error with code INVALID_TOKEN. A made-up
  // token gets the same status.
  auto none = client().Get(path_);
  EXPECT_EQ(none->status, 401);
  EXPECT_EQ(body_of(none)["code"], "INVALID_TOKEN");
  EXPECT_EQ(client().Get(path_, bearer("forged"))->status, 401);
}

TEST_F(FileRoutesTest, PathsCannotLeaveTheFilesFolder) {
  // The paths cover plain "..", percent-encoded dots, an encoded slash, and backslash separators.
  // A missing file and a folder are included too. None may answer 200 or leak the secret's text.
  for (const char* p : {"/files/../secret.txt", "/files/1.0.0/../../secret.txt", "/files/%2e%2e/secret.txt",
                        "/files/1.0.0/..%2f..%2fsecret.txt", "/files/1.0.0\\..\\..\\secret.txt", "/files/missing.bin",
                        "/files/1.0.0/data"}) {
    auto res = client().Get(p, bearer(token_));
    ASSERT_TRUE(res) << p;
    EXPECT_NE(res->status, 200) << p;
    EXPECT_EQ(res->body.find("not for download"), std::string::npos) << p;
  }
}

}  // namespace
}  // namespace game_service::test
