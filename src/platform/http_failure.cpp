/*
 * Turns a failed request's kind into the player's Portuguese text, after passing the address and
 * the library's own detail to a log the host installs. The log is one function kept behind a
 * mutex: http_failure_text copies it under the lock and calls the copy outside it, so a slow log,
 * or one that calls set_http_failure_log itself, never holds up other threads waiting on the lock.
 */
#include "platform/http_failure.h"

#include <mutex>
#include <utility>

namespace updater::platform {

namespace {

std::mutex log_mutex;
std::function<void(const std::string&)>& failure_log() {
  static std::function<void(const std::string&)> log;
  return log;
}

const char* text_of(HttpFailure kind) {
  switch (kind) {
    case HttpFailure::Refused:
      return "não foi possível conectar ao servidor (conexão recusada)";
    case HttpFailure::NameNotFound:
      return "servidor não encontrado (o nome do endereço não foi resolvido)";
    case HttpFailure::TimedOut:
      return "o servidor não respondeu a tempo";
    case HttpFailure::Dropped:
      return "a conexão com o servidor foi interrompida";
    case HttpFailure::Certificate:
      return "o certificado do servidor não é confiável";
    case HttpFailure::Tls:
      return "não foi possível estabelecer uma conexão segura com o servidor";
    case HttpFailure::Other:
      break;
  }
  // Other, and any value outside the listed kinds, falls through to this general text.
  return "falha de comunicação com o servidor";
}

}  // namespace

std::string http_failure_text(HttpFailure kind, const std::string& url, const std::string& detail) {
  std::function<void(const std::string&)> log;
  {
    std::lock_guard lock(log_mutex);
    log = failure_log();
  }
  if (log) log("Falha HTTP em " + url + ": " + detail);
  return text_of(kind);
}

void set_http_failure_log(std::function<void(const std::string&)> log) {
  std::lock_guard lock(log_mutex);
  failure_log() = std::move(log);
}

}  // namespace updater::platform
