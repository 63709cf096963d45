// updater: the launcher's entry. Start-up applies a pending self-replacement, builds the window shell
// with the bridge, and runs it; the process ends by exit only. `updater --version` prints
// "updater <version>" and ends without a window; `updater --version --verbose` adds the settings built in.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "assets/asset_store.h"
#include "bridge/dispatcher.h"
#include "bridge/page_script.h"
#include "commands/download_controls.h"
#include "core/config.h"
#include "core/host_log.h"
#include "core/pending_update.h"
#include "core/project_folder.h"
#include "host/host_listeners.h"
#include "host/local_watch.h"
#include "platform/http_failure.h"
#include "platform/installation.h"
#include "platform/process.h"
#include "platform/single_instance.h"
#include "platform/user_dirs.h"
#include "platform/window_shell.h"
#include "window_build.h"

namespace {

// WebDriver may drive the window, and the first paint be reported, only in builds meant for testing and
// only when asked for.
bool test_flag(const char* name) {
  if (!updater::build::kAutomationAllowed) return false;
  const char* flag = std::getenv(name);
  return flag != nullptr && std::string(flag) == "1";
}

int fail(const std::string& reason) {
  std::fprintf(stderr, "erro ao executar aplicação: %s\n", reason.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace updater;

  // Asked before anything touches the working directory: the sidecar runs a downloaded release this way
  // to learn its version before it puts it in place. Other arguments are not read.
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::printf("%s %s\n", config::kProductName, config::kVersion);
    return 0;
  }
  if (argc == 3 && std::string_view(argv[1]) == "--version" && std::string_view(argv[2]) == "--verbose") {
    std::printf("%s %s\n%s", config::kProductName, config::kVersion, config::settings_report().c_str());
    return 0;
  }

  // A second start of this installation shows the window that is already open, and ends.
  if (platform::another_launcher_runs()) return 0;
  enter_project_folder();
  apply_pending_update();
  // The player reads what kind of failure a request met; the library's words are for the operator.
  platform::set_http_failure_log([](const std::string& line) { write_log(line); });
  platform::tend_installation();

  try {
    static const assets::AssetStore store(assets::embedded_assets());
    const std::string invoke_key = make_invoke_key();

    platform::WindowConfig window;
    window.label = config::kMainWindowLabel;
    window.title = config::kWindowTitle;
    window.width = config::kWindowWidth;
    window.height = config::kWindowHeight;
    window.resizable = config::kWindowResizable;
    window.scheme = config::settings().ui_origin.substr(0, config::settings().ui_origin.find("://"));
    window.start_url = config::settings().ui_origin + "/";
    window.assets = &store;
    window.page_script = build_page_script(invoke_key, window.label);
    window.may_use_bridge = [](std::string_view url) { return page_may_use_bridge(url); };
    window.profile_dir = platform::user_data_dir();
    window.allow_automation = test_flag("UPDATER_AUTOMATION");
    window.report_first_paint = test_flag("UPDATER_REPORT_FIRST_PAINT");

    std::string error;
    auto shell = platform::create_window_shell(window, error);
    if (!shell) {
      const int status = fail(error);
      platform::show_window_failure(error);
      return status;
    }

    Dispatcher dispatcher(shell->sink(), invoke_key);
    register_host_listeners(dispatcher.events());
    LocalWatch watch(dispatcher.events());
    shell->set_message_handler([&dispatcher](std::string_view text, const std::string& label) { dispatcher.handle(text, label); });

    platform::WindowShell& s = *shell;
    shell->run([&s] {
      delete_log();
      // Commands still running are cut off where they are; nothing is flushed or waited for.
      s.on_close_requested(config::kMainWindowLabel, [] { platform::exit_process(0); });
    });
    // The window closed without ending the process: the commands still running finish before the
    // dispatcher goes, and paused downloads would wait for a resume forever.
    commands::abandon_paused_downloads();
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  return 0;
}
