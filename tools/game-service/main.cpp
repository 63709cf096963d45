// game-service: the reference game service (serve), and the operator's offline tasks on its database
// (add-user, publish-manifest, end-sessions).
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>

#include "access_log.h"
#include "credentials.h"
#include "game_service.h"
#include "manifest_validator.h"
#include "server_limits.h"

using namespace game_service;

namespace {

GameService* g_service = nullptr;

void on_signal(int) {
  if (g_service) g_service->stop();
}

// Takes "--name value" out of the arguments left over by the settings.
std::string take_option(std::vector<std::string>& rest, const std::string& name) {
  for (size_t i = 0; i + 1 < rest.size(); ++i) {
    if (rest[i] == name) {
      std::string v = rest[i + 1];
      rest.erase(rest.begin() + static_cast<long>(i), rest.begin() + static_cast<long>(i) + 2);
      return v;
    }
  }
  return {};
}

bool take_flag(std::vector<std::string>& rest, const std::string& name) {
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == name) {
      rest.erase(rest.begin() + static_cast<long>(i));
      return true;
    }
  }
  return false;
}

int serve(const Settings& settings) {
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
  g_service = &service;
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  std::cout << "game-service: listening on http://" << settings.bind << ":" << port << " (files from "
            << settings.effective_files_dir().string() << ")" << std::endl;
  bool ok = service.run();
  g_service = nullptr;
  return ok ? 0 : 1;
}

int add_user(const Settings& settings, std::vector<std::string>& rest) {
  std::string name = take_option(rest, "--name");
  std::string email = take_option(rest, "--email");
  bool is_operator = take_flag(rest, "--operator");
  if (name.empty()) {
    std::cerr << "game-service add-user: --name is required\n";
    return 2;
  }
  // The password never travels on the command line, where other users could read it.
  std::string password;
  if (const char* env = std::getenv("GAME_SERVICE_NEW_PASSWORD"); env != nullptr && *env != '\0')
    password = env;
  else
    std::getline(std::cin, password);
  if (password.size() < 6) {
    std::cerr << "game-service add-user: the password needs at least 6 characters\n";
    return 2;
  }
  GameService service(settings);
  auto hash = hash_password(password, settings.password_cost);
  if (!hash) {
    std::cerr << "game-service add-user: out of memory while hashing\n";
    return 1;
  }
  auto id = service.accounts().create_user(name, email, *hash, is_operator);
  if (!id) {
    std::cerr << "game-service add-user: the name " << name << " is taken\n";
    return 1;
  }
  std::cout << "game-service: account " << name << (is_operator ? " (operator)" : "") << " created\n";
  return 0;
}

int publish_manifest(const Settings& settings, std::vector<std::string>& rest) {
  if (rest.empty()) {
    std::cerr << "game-service publish-manifest: give the manifest file\n";
    return 2;
  }
  std::ifstream in(rest.front(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) {
    std::cerr << "game-service publish-manifest: cannot read " << rest.front() << "\n";
    return 1;
  }
  ManifestCheck check = validate_manifest(text.str());
  if (!check.ok) {
    std::cerr << "game-service publish-manifest: " << check.error << "\n";
    return 1;
  }
  GameService service(settings);
  service.manifests().publish(check.version, text.str(), "file:" + rest.front(), std::nullopt);
  std::cout << "game-service: manifest " << check.version << " (" << check.file_count << " files) is current\n";
  return 0;
}

int end_sessions(const Settings& settings, std::vector<std::string>& rest) {
  std::string name = take_option(rest, "--name");
  GameService service(settings);
  auto user = service.accounts().find_user_by_name(name);
  if (!user) {
    std::cerr << "game-service end-sessions: no account named " << name << "\n";
    return 1;
  }
  int n = service.accounts().terminate_all_sessions(user->id);
  std::cout << "game-service: " << n << " session(s) of " << name << " ended\n";
  return 0;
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
    if (command == "add-user") return add_user(settings, rest);
    if (command == "publish-manifest") return publish_manifest(settings, rest);
    if (command == "end-sessions") return end_sessions(settings, rest);
  } catch (const std::exception& e) {
    std::cerr << "game-service: " << e.what() << "\n";
    return 1;
  }
  std::cerr << "game-service: unknown command or option\n" << usage_text();
  return 2;
}
