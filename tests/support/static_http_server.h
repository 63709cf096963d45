// A real HTTP server on 127.0.0.1 for tests, answering GET requests from a table of paths that the test
// may change while it runs. Unknown paths get 404.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace updater::test {

struct CannedResponse {
  int status = 200;
  std::string body;
  std::string content_type = "application/octet-stream";
};

class StaticHttpServer {
 public:
  StaticHttpServer();
  ~StaticHttpServer();

  void set(const std::string& path, CannedResponse response);
  // "http://127.0.0.1:{port}"
  std::string base() const;
  // The last request: its target ("path?query") and its headers.
  std::string last_target();
  std::string last_header(const std::string& name);

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::map<std::string, CannedResponse> routes_;
  std::string last_target_;
  std::map<std::string, std::string> last_headers_;
};

}  // namespace updater::test
