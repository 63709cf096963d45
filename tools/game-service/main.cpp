// game-service: the reference game service (serve), and the operator's commands on its database
// (commands/operator_commands.h), which take effect in a running service too.
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>

#include "http/access_log.h"
#include "commands/operator_commands.h"
#include "auth/credentials.h"
#include "stores/demo_catalogue.h"
#include "game_service.h"
#include "manifests/manifest_validator.h"
#include "http/server_limits.h"

using namespace game_service;

namespace {

GameService* g_service = nullptr;

void on_signal(int) {
  if (g_service) g_service->stop();
}

int serve(const Settings& settings) {
  if (auto err = contradictions(settings); !err.empty()) {
    std::cerr << "game-service: " << err << "\n";
    return 2;
  }
  GameService service(settings);
  int port = service.bind();
  if (port < 0) {
    std::cerr << "game-service: cannot listen on " << settings.bind << ":" << settings.port << "\n";
    return 1;
  }
  // One line per game file answer: which bytes of which file travelled (tests count them).
  service.on_file_served([](const ServedFile& served) { write_output_line(served_line(served)); });
  if (!is_loopback_address(settings.bind))
    std::cerr << "game-service: warning: listening on " << settings.bind
              << " directly; the supported exposure is nginx in front (docs/deploy-nginx.md)\n";
  if (settings.trusted_proxies.empty() && is_loopback_address(settings.bind) && !settings.demo_mode)
    std::cerr << "game-service: warning: no --trusted-proxies: behind nginx every player has nginx's address, "
                 "and one guesser's failed sign-ins hold back everyone (docs/deploy-nginx.md)\n";
  bool empty_store = false;
  {
    auto c = service.db().lease();
    empty_store = catalogue_is_empty(*c);
  }
  if (empty_store)
    std::cerr << "game-service: warning: the store is empty (no packages, coupons or wheel prizes): "
                 "import a catalogue with `game-service catalogue import FILE`\n";
  g_service = &service;
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  // Whether this service gives cash away is the first thing an operator must be able to see.
  if (settings.demo_mode)
    std::cout << "game-service: DEMO MODE: every order completes by itself " << settings.demo_payment_seconds
              << " s after it was created; never take real payments in demo mode" << std::endl;
  else
    std::cout << "game-service: payments: orders stay pending until confirmed (game-service orders confirm ID)"
              << (settings.payment_secret.empty() ? "; payment notifications off (no GAME_SERVICE_PAYMENT_SECRET)"
                                                  : " or notified at POST /payments/notification")
              << (settings.pix_key.empty() || settings.pix_receiver.empty() || settings.pix_city.empty()
                      ? "; Pix not offered (set --pix-key, --pix-receiver and --pix-city)"
                      : "")
              << std::endl;
  std::cout << "game-service: listening on http://" << settings.bind << ":" << port << " (files from "
            << settings.effective_files_dir().string() << ")" << std::endl;
  bool ok = service.run();
  g_service = nullptr;
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << usage_text();
    return 0;
  }
  Settings settings = default_settings();
  std::vector<std::string> rest;
  if (auto err = parse_settings(settings, args, rest); !err.empty()) {
    std::cerr << "game-service: " << err << "\n" << usage_text();
    return 2;
  }
  // The command may stand before or after the settings.
  std::string command = "serve";
  if (!rest.empty() && rest.front().rfind("--", 0) != 0) {
    command = rest.front();
    rest.erase(rest.begin());
  }
  try {
    if (command == "serve" && rest.empty()) return serve(settings);
    if (command == "serve" && (rest.front() == "--help" || rest.front() == "-h")) {
      std::cout << usage_text();
      return 0;
    }
    CommandIo io;
    if (auto status = run_operator_command(settings, command, rest, io)) return *status;
  } catch (const std::exception& e) {
    std::cerr << "game-service: " << e.what() << "\n";
    return 1;
  }
  std::cerr << "game-service: unknown command or option\n" << usage_text();
  return 2;
}
