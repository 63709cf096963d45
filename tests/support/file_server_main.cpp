// test-file-server: the loopback file server as a program of its own, for the Windows suite that runs
// under Wine and cannot host the Linux server in-process. It serves a fixed set of files, each with one
// of the faults real file hosts show, prints its origin ("http://127.0.0.1:PORT") on one line and
// serves until it is ended by a signal.
//
//   test-file-server <root folder>
//
// The files (contents: seeded_bytes(size, 7) of commands/command_test_support.h):
//   /small.bin     500000 bytes
//   /big.bin       3000000 bytes in pieces of 16384 with a short pause after each
//   /nolen.bin     3000000 bytes without a Content-Length
//   /dropped.bin   2000000 bytes announced, the connection dropped after 500000
//   /short.bin     500000 bytes announced by HEAD, 200000 sent by GET
//   /head405.bin   HEAD answered with 405
#include <csignal>
#include <cstdio>
#include <iostream>

#include "commands/command_test_support.h"
#include "support/file_server.h"

int main(int argc, char** argv) {
  using namespace updater::test;
  if (argc != 2) {
    std::fprintf(stderr, "usage: test-file-server <root folder>\n");
    return 2;
  }
  FileServer server{argv[1]};
  const auto content = [](std::size_t n) { return as_text(seeded_bytes(n, 7)); };
  server.put("/small.bin", content(500000));
  server.put("/big.bin", content(3000000));
  server.put("/nolen.bin", content(3000000));
  server.put("/dropped.bin", content(2000000));
  server.put("/short.bin", content(500000));
  server.put("/head405.bin", content(1000));

  PathBehaviour paced;
  paced.chunk_size = 16384;
  paced.chunk_pause = std::chrono::milliseconds(2);
  server.set_behaviour("/big.bin", paced);
  PathBehaviour no_length;
  no_length.omit_content_length = true;
  server.set_behaviour("/nolen.bin", no_length);
  PathBehaviour dropped;
  dropped.drop_after = 500000;
  server.set_behaviour("/dropped.bin", dropped);
  PathBehaviour short_body;
  short_body.short_body = 200000;
  server.set_behaviour("/short.bin", short_body);
  PathBehaviour head_refused;
  head_refused.head_status = 405;
  server.set_behaviour("/head405.bin", head_refused);

  std::cout << server.origin() << std::endl;
  // Serves until SIGTERM or SIGINT.
  sigset_t wait_for;
  sigemptyset(&wait_for);
  sigaddset(&wait_for, SIGTERM);
  sigaddset(&wait_for, SIGINT);
  sigprocmask(SIG_BLOCK, &wait_for, nullptr);
  int sig = 0;
  sigwait(&wait_for, &sig);
  server.stop();
  return 0;
}
