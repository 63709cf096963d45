#include "commands/accounts.h"

#include <mutex>
#include <utility>
#include <vector>

#include "bridge/request.h"
#include "commands/file_steps.h"
#include "core/host_log.h"
#include "platform/file.h"
#include "platform/path_display.h"
#include "platform/secret_store.h"

namespace updater::commands {

namespace fs = std::filesystem;

fs::path accounts_file(const fs::path& project) { return data_dir(project) / "accounts.json"; }

namespace {

// One account command at a time: the list is read, changed and written whole, and the UI reads it
// again whenever it changed, possibly while it is being saved.
std::mutex g_accounts_mutex;

// The layout of the file: two-space indentation, members in the order received, no final newline.
std::string layout(const json& list) {
  return list.dump(2, ' ', false, json::error_handler_t::replace);
}

// The reader's own words, without its internal error number.
std::string reader_error_text(const json::exception& e) {
  std::string text = e.what();
  if (!text.empty() && text.front() == '[') {
    if (const auto end = text.find("] "); end != std::string::npos) text.erase(0, end + 2);
  }
  return text;
}

// Bounds of the list: the panel shows a handful of records of short texts. Without them one call could
// store a value nested thousands of levels deep (written out as gigabytes of indentation) or texts
// of any length that the UI then reads at every change.
constexpr std::size_t kMaxAccounts = 1000;
constexpr std::size_t kMaxAccountMembers = 32;
constexpr std::size_t kMaxAccountText = 1024;  // bytes of a member's name or text
constexpr const char* kTextMembers[] = {"login", "password", "name", "artist", "cover"};

// "" when `record` is an account the list can hold, otherwise why not: an object whose members are
// texts of bounded length (the five the panel reads must be texts) or plain numbers, booleans, null.
std::string account_problem(const json& record) {
  if (!record.is_object()) return "esperado um objeto, encontrado " + describe_found(record);
  if (record.size() > kMaxAccountMembers) return "mais de " + std::to_string(kMaxAccountMembers) + " campos";
  for (const auto& [key, value] : record.items()) {
    if (key.size() > kMaxAccountText) return "nome de campo maior que " + std::to_string(kMaxAccountText) + " bytes";
    bool text_member = false;
    for (const char* name : kTextMembers) text_member = text_member || key == name;
    if (value.is_string()) {
      if (value.get_ref<const std::string&>().size() > kMaxAccountText) {
        return "`" + key + "` maior que " + std::to_string(kMaxAccountText) + " bytes";
      }
    } else if (text_member) {
      return "`" + key + "` deve ser um texto, encontrado " + describe_found(value);
    } else if (value.is_structured()) {
      return "`" + key + "` não pode conter listas nem objetos";
    }
  }
  return "";
}

// Whether no array or object in `root` lies deeper than `limit` levels (`root` being level 1). Walked
// with a list of its own: the JSON library's own walks (dump, copy) recurse, and a file written by
// hand or by an older version may nest far deeper than a thread's stack allows.
bool nesting_within(const json& root, std::size_t limit) {
  std::vector<std::pair<const json*, std::size_t>> todo{{&root, 1}};
  while (!todo.empty()) {
    const auto [value, depth] = todo.back();
    todo.pop_back();
    if (!value->is_structured()) continue;
    if (depth > limit) return false;
    for (const auto& child : *value) todo.emplace_back(&child, depth + 1);
  }
  return true;
}

// The stored list, when the text is one the host can write out again.
bool readable_list(const json& list) {
  return list.is_array() && nesting_within(list, kMaxRequestDepth);
}

template <typename Fn>
void for_each_password(json& list, Fn&& fn) {
  for (auto& entry : list) {
    if (!entry.is_object()) continue;
    const auto it = entry.find("password");
    if (it != entry.end() && it->is_string()) fn(it->template get_ref<std::string&>());
  }
}

// A value that does not open is a clear password from a file written before protection; it stays as it is.
void reveal_passwords(json& list) {
  for_each_password(list, [](std::string& value) {
    if (auto clear = platform::unprotect_secret(value)) value = std::move(*clear);
  });
}

bool protect_passwords(json& list, std::string& error) {
  bool ok = true;
  for_each_password(list, [&](std::string& value) {
    if (!ok) return;
    std::string stored;
    if (platform::protect_secret(value, stored, error)) {
      value = std::move(stored);
    } else {
      ok = false;
    }
  });
  if (!ok) error = "Erro ao proteger senha: " + error;
  return ok;
}

// Protects the passwords of `list` and stores it; the bare system error text on failure.
Outcome store(json& list, const fs::path& project) {
  std::string error;
  if (!protect_passwords(list, error)) return Outcome::error(error);
  if (!platform::replace_file(accounts_file(project), layout(list), error)) return Outcome::error(error);
  return Outcome::null();
}

constexpr const char* kDamagedSuffix = ".damaged";

fs::path damaged_copy_path(const fs::path& file) {
  fs::path copy = file;
  copy += platform::path_from_utf8(kDamagedSuffix);
  return copy;
}

bool keep_aside(const fs::path& file, const std::string& content) {
  std::string ignored;
  return platform::replace_file(damaged_copy_path(file), content, ignored);
}

bool prepare_data_dir(fs::path& project, std::string& error) {
  if (!project_dir(project, error)) return false;
  const fs::path dir = data_dir(project);
  return platform::entry_exists(dir) || platform::create_dir_all(dir, error);
}

}  // namespace

Outcome load_from_file(CommandContext&) {
  std::lock_guard lock(g_accounts_mutex);
  fs::path project;
  std::string error;
  if (!project_dir(project, error)) return Outcome::error(error);
  // No account file yet is an empty list, not a failure: a fresh installation has no accounts.
  const fs::path file = accounts_file(project);
  if (!platform::entry_exists(file)) return Outcome::value(std::string("[]"));
  std::string text;
  if (!read_utf8_file(file, text, error)) return Outcome::error(error);
  json list = json::parse(text, nullptr, false);
  if (!readable_list(list)) return Outcome::value(text);  // the UI reports what it cannot read
  reveal_passwords(list);
  return Outcome::value(layout(list));
}

Outcome save_to_file(CommandContext& ctx) {
  std::lock_guard lock(g_accounts_mutex);
  fs::path project;
  std::string error;
  if (!prepare_data_dir(project, error)) return Outcome::error(error);

  json list = json::array();
  std::string damaged;  // the content of a file that is not a list
  const fs::path file = accounts_file(project);
  if (platform::entry_exists(file)) {
    std::string text;
    if (!read_utf8_file(file, text, error)) return Outcome::error(error);
    json old = json::parse(text, nullptr, false);
    if (readable_list(old)) {
      list = std::move(old);
    } else {
      damaged = std::move(text);
    }
  }

  json account;
  try {
    account = json::parse(ctx.args.str(0));
  } catch (const json::exception& e) {
    return Outcome::error(reader_error_text(e));
  }
  if (const std::string why = account_problem(account); !why.empty()) return Outcome::error("Conta inválida: " + why);
  if (list.size() >= kMaxAccounts) return Outcome::error("Lista de contas cheia (limite de " + std::to_string(kMaxAccounts) + " contas)");
  // Stored passwords are opened first, so each is protected once, and clear ones from an older file
  // get protected now.
  reveal_passwords(list);
  list.push_back(std::move(account));
  // A damaged or foreign file starts a new list; its content is kept aside rather than lost.
  if (!damaged.empty() && keep_aside(file, damaged)) write_log("Lista de contas ilegível guardada em " + platform::path_display_text(damaged_copy_path(file)));
  return store(list, project);
}

Outcome update_accounts(CommandContext& ctx) {
  std::lock_guard lock(g_accounts_mutex);
  fs::path project;
  std::string error;
  if (!prepare_data_dir(project, error)) return Outcome::error(error);

  json list;
  try {
    list = json::parse(ctx.args.str(0));
  } catch (const json::exception& e) {
    return Outcome::error("Erro ao analisar JSON: " + reader_error_text(e));
  }
  if (!list.is_array()) return Outcome::error("Erro ao analisar JSON: invalid type: " + describe_found(list) + ", expected a sequence");
  if (list.size() > kMaxAccounts) {
    return Outcome::error("Lista de contas grande demais: " + std::to_string(list.size()) + " contas (limite de " +
                          std::to_string(kMaxAccounts) + ")");
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (const std::string why = account_problem(list[i]); !why.empty()) {
      return Outcome::error("Conta inválida na posição " + std::to_string(i + 1) + ": " + why);
    }
  }
  return store(list, project);
}

}  // namespace updater::commands
