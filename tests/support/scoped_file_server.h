// A file server on loopback for a whole test program, admitted to the HTTP scope before anything reads
// the settings (they are read once per process). It joins the file hosts already listed, so each suite
// that registers one keeps its own server and every host stays in scope.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "support/file_server.h"

namespace updater::test {

class ScopedFileServer : public ::testing::Environment {
 public:
  // `name` names the served folder under the temporary directory (the process id is appended).
  explicit ScopedFileServer(std::string name) : name_(std::move(name)) {}

  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / (name_ + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    server_ = std::make_unique<FileServer>(dir_);
    std::string hosts = server_->origin();
    if (const char* existing = std::getenv("UPDATER_FILE_HOSTS"); existing != nullptr && *existing != '\0') {
      hosts = std::string(existing) + ";" + hosts;
    }
    ::setenv("UPDATER_FILE_HOSTS", hosts.c_str(), 1);
  }
  void TearDown() override {
    server_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  FileServer& server() { return *server_; }

 private:
  std::string name_;
  std::filesystem::path dir_;
  std::unique_ptr<FileServer> server_;
};

// Registers a ScopedFileServer for the run; the pointer stays valid until the program ends.
inline ScopedFileServer* add_scoped_file_server(std::string name) {
  return static_cast<ScopedFileServer*>(::testing::AddGlobalTestEnvironment(new ScopedFileServer(std::move(name))));
}

}  // namespace updater::test
