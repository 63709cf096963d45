// The WebView2 window shell against the test double of the SDK (webview2_fake.h): assets, the page
// channel, the order and thread of the scripts it runs, closing, the browser's features a launcher has
// no use for, recovery from the web engine's failures, and a missing or outdated runtime.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "bridge/dispatcher.h"
#include "bridge/protocol.h"
#include "core/host_log.h"
#include "platform/windows/wide_text.h"
#include "support/bridge_harness.h"
#include "support/brotli_compress.h"
#include "webview2_fake.h"
// after windows.h, which the fake includes
#include <commctrl.h>

namespace updater::test::webview2 {
namespace {

using platform::windows::to_utf8;
using ::testing::HasSubstr;
using ::testing::Not;

const auto compress = updater::test::brotli_compress;

// Three assets: the index, a script, and a stylesheet whose bytes are not Brotli (it cannot be served,
// and so answers 404 rather than the index).
class ShellTest : public ::testing::Test {
 protected:
  ShellTest()
      : index_(compress("<!doctype html><p>oi</p>")),
        script_(compress("console.log('app');")),
        broken_(4, 0xFF),
        table_{{"/index.html", index_.data(), index_.size()},
               {"/app.js", script_.data(), script_.size()},
               {"/broken.css", broken_.data(), broken_.size()}},
        store_(table_) {
    config_.label = "main";
    config_.title = "Janela de teste";
    config_.width = 1024;
    config_.height = 576;
    config_.resizable = false;
    config_.scheme = "app";
    config_.start_url = "app://localhost/";
    config_.assets = &store_;
    config_.page_script = "/* page script */";
    config_.may_use_bridge = [](std::string_view url) { return url.rfind("app://localhost/", 0) == 0; };
    config_.profile_dir = project_.dir();
  }

  // Runs the shell until the page's work (on_navigate) has closed the window; true when the close handler
  // ran, which ends the loop.
  bool run(platform::WindowShell& shell) {
    bool closed = false;
    shell.run([&] {
      window_thread_ = ::GetCurrentThreadId();
      shell.on_close_requested("main", [&closed] {
        closed = true;
        ::PostQuitMessage(0);
      });
    });
    return closed;
  }

  // Posted behind whatever the shell has posted to itself, as a player's click on the close box would be.
  void close_window() { ::PostMessageW(record_.parent, WM_CLOSE, 0, 0); }

  std::unique_ptr<platform::WindowShell> make_shell() {
    std::string error;
    auto runtime = fake_runtime(record_);
    runtime.open_in_browser = [this](const std::wstring& address) { opened_.push_back(address); };
    auto shell = platform::windows::create_webview2_shell(config_, runtime, error);
    EXPECT_TRUE(shell) << error;
    return shell;
  }

  // Whether the shell let the main frame go to `uri`.
  bool navigation_allowed(const std::wstring& uri) {
    auto args = ComPtr<FakeNavigationArgs>::adopt(new FakeNavigationArgs(uri));
    record_.on_navigation_starting->Invoke(nullptr, args.get());
    return !args->cancelled;
  }

  void process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    auto args = ComPtr<FakeProcessFailedArgs>::adopt(new FakeProcessFailedArgs(kind));
    record_.on_process_failed->Invoke(nullptr, args.get());
  }

  std::string log_text() const {
    // The log's lines wait a moment before they reach the file; the window writes them outside any command.
    flush_log();
    std::ifstream log(log_file_path(project_.dir()));
    std::stringstream text;
    text << log.rdbuf();
    return text.str();
  }

  ComPtr<FakeResourceArgs> request(const std::wstring& uri) {
    auto args = ComPtr<FakeResourceArgs>::adopt(new FakeResourceArgs(uri));
    record_.on_resource->Invoke(nullptr, args.get());
    return args;
  }

  void message(const std::wstring& source, const std::string& text) {
    auto args = ComPtr<FakeMessageArgs>::adopt(new FakeMessageArgs(source, platform::windows::to_wide(text)));
    record_.on_message->Invoke(nullptr, args.get());
  }

  std::string executed() const {
    std::string all;
    for (const auto& s : record_.scripts) all += to_utf8(s.text);
    return all;
  }

  TempProject project_;
  std::vector<std::uint8_t> index_, script_, broken_;
  std::vector<assets::EmbeddedAsset> table_;
  assets::AssetStore store_;
  platform::WindowConfig config_;
  Record record_;
  std::vector<std::wstring> opened_;  // addresses handed to the player's browser
  DWORD window_thread_ = 0;
};

TEST_F(ShellTest, LoadsThePageWithItsScriptAndServesTheEmbeddedAssets) {
  auto shell = make_shell();
  ASSERT_TRUE(shell);
  ComPtr<FakeResourceArgs> script, missing;
  record_.on_navigate = [&] {
    script = request(L"app://localhost/app.js?v=2#top");
    missing = request(L"app://localhost/broken.css");
    close_window();
  };
  EXPECT_TRUE(run(*shell));

  EXPECT_EQ(record_.navigated, L"app://localhost/");
  EXPECT_EQ(record_.document_script, L"/* page script */");
  // The first document is created only once the page script is in place.
  EXPECT_TRUE(record_.script_installed);
  EXPECT_FALSE(record_.navigated_before_script);
  EXPECT_THAT(record_.filters, ::testing::ElementsAre(L"app://*"));
  EXPECT_EQ(record_.user_data_folder, (project_.dir() / L"webview").wstring());

  ASSERT_TRUE(script->response());
  EXPECT_EQ(script->response()->status(), 200);
  EXPECT_EQ(script->response()->body(), "console.log('app');");
  EXPECT_EQ(script->response()->headers(), L"Content-Type: text/javascript;charset=utf-8");
  ASSERT_TRUE(missing->response());
  EXPECT_EQ(missing->response()->status(), 404);
  EXPECT_EQ(missing->response()->body(), "");

  // The private scheme is registered secure, with an authority, through the fourth options interface.
  auto options4 = record_.options.as<ICoreWebView2EnvironmentOptions4>(IID_ICoreWebView2EnvironmentOptions4);
  ASSERT_TRUE(options4);
  UINT32 count = 0;
  ICoreWebView2CustomSchemeRegistration** schemes = nullptr;
  ASSERT_EQ(options4->GetCustomSchemeRegistrations(&count, &schemes), S_OK);
  ASSERT_EQ(count, 1u);
  LPWSTR name = nullptr;
  BOOL secure = FALSE, authority = FALSE;
  schemes[0]->get_SchemeName(&name);
  schemes[0]->get_TreatAsSecure(&secure);
  schemes[0]->get_HasAuthorityComponent(&authority);
  EXPECT_EQ(std::wstring(name), L"app");
  EXPECT_TRUE(secure && authority);
  ::CoTaskMemFree(name);
  schemes[0]->Release();
  ::CoTaskMemFree(schemes);
}

Outcome inline_answer(CommandContext&) { return Outcome::value("na hora"); }
Outcome task_answer(CommandContext&) { return Outcome::value("da tarefa"); }
const std::vector<CommandSpec> kTable = {
    {"inline_answer", {}, RunMode::Inline, inline_answer},
    {"task_answer", {}, RunMode::Task, task_answer},
};

TEST_F(ShellTest, PageMessagesReachTheDispatcherAndTheAnswersRunInOrderOnTheWindowThread) {
  auto shell = make_shell();
  ASSERT_TRUE(shell);
  const std::string key = make_invoke_key();
  Dispatcher dispatcher(shell->sink(), key, &kTable);
  std::vector<DWORD> handler_threads;
  shell->set_message_handler([&](std::string_view text, const std::string& label) {
    handler_threads.push_back(::GetCurrentThreadId());
    dispatcher.handle(text, label);
  });
  auto call = [&](const std::string& cmd, int callback) {
    return R"({"cmd":")" + cmd + R"(","callback":)" + std::to_string(callback) + R"(,"error":)" +
           std::to_string(callback + 1) + R"(,")" + protocol::kInvokeKey + R"(":")" + key + "\"}";
  };
  record_.on_navigate = [&] {
    message(L"https://elsewhere.example/", call("inline_answer", 500));
    message(L"app://localhost/home", call("inline_answer", 100));
    message(L"app://localhost/home", call("task_answer", 200));
    dispatcher.wait_idle();  // the task's answer was handed over on a worker thread
    std::thread([&] { shell->sink().emit("from-worker", std::nullopt, "{\"n\":1}"); }).join();
    close_window();
  };
  EXPECT_TRUE(run(*shell));

  EXPECT_EQ(handler_threads, (std::vector<DWORD>{window_thread_, window_thread_}));
  ASSERT_FALSE(record_.scripts.empty());
  for (const auto& s : record_.scripts) EXPECT_EQ(s.thread, window_thread_);
  const std::string all = executed();
  EXPECT_THAT(all, Not(HasSubstr("_500")));
  const auto inline_at = all.find(R"(window["_100"](")" "na hora" R"("))");
  const auto task_at = all.find(R"(window["_200"](")" "da tarefa" R"("))");
  const auto event_at = all.find(R"(dispatchEvent("from-worker",null,{"n":1}))");
  ASSERT_NE(inline_at, std::string::npos) << all;
  ASSERT_NE(task_at, std::string::npos) << all;
  ASSERT_NE(event_at, std::string::npos) << all;
  EXPECT_LT(inline_at, task_at);
  EXPECT_LT(task_at, event_at);
}

// A launcher's window, not a browser's: the settings given to every view in a build that WebDriver does
// not drive, and those it keeps when it does.
TEST_F(ShellTest, BrowserFeaturesAreOffUnlessAutomationDrivesTheWindow) {
  for (const bool automation : {false, true}) {
    SCOPED_TRACE(automation ? "automation" : "release");
    record_ = Record{};
    config_.allow_automation = automation;
    auto shell = make_shell();
    ASSERT_TRUE(shell);
    record_.on_navigate = [&] { close_window(); };
    EXPECT_TRUE(run(*shell));
    const BOOL tools = automation ? TRUE : FALSE;
    const std::map<std::string, BOOL> expected = {
        {"AreDevToolsEnabled", tools},         {"IsStatusBarEnabled", FALSE},         {"IsZoomControlEnabled", FALSE},
        {"AreDefaultScriptDialogsEnabled", FALSE}, {"AreDefaultContextMenusEnabled", TRUE}, {"AreHostObjectsAllowed", FALSE},
        {"AreBrowserAcceleratorKeysEnabled", tools}, {"IsPasswordAutosaveEnabled", FALSE}, {"IsGeneralAutofillEnabled", FALSE},
        {"IsPinchZoomEnabled", FALSE},         {"IsSwipeNavigationEnabled", FALSE}};
    EXPECT_EQ(record_.settings, expected);
    EXPECT_FALSE(record_.external_drop);
    // The dark theme's background, opaque, before the first paint.
    EXPECT_EQ(record_.background.A, 255);
    EXPECT_EQ((record_.background.R << 16) | (record_.background.G << 8) | record_.background.B, 0x18181b);
    // The browser's own menu is filtered only where there are no developer tools to reach.
    EXPECT_EQ(static_cast<bool>(record_.on_context_menu), !automation);
  }
}

TEST_F(ShellTest, TextFieldsKeepTheirEditingMenuAndNothingElseHasOne) {
  auto shell = make_shell();
  ASSERT_TRUE(shell);
  ASSERT_TRUE(record_.on_context_menu);
  const std::vector<std::wstring> browser_menu = {L"back", L"reload", L"cut", L"copy", L"paste", L"selectAll", L"print",
                                                  L"inspectElement", L"saveImageAs"};
  auto field = ComPtr<FakeContextMenuArgs>::adopt(new FakeContextMenuArgs(true, browser_menu));
  record_.on_context_menu->Invoke(nullptr, field.get());
  EXPECT_FALSE(field->handled);
  EXPECT_EQ(field->items(), (std::vector<std::wstring>{L"cut", L"copy", L"paste", L"selectAll"}));
  auto page = ComPtr<FakeContextMenuArgs>::adopt(new FakeContextMenuArgs(false, browser_menu));
  record_.on_context_menu->Invoke(nullptr, page.get());
  EXPECT_TRUE(page->handled);  // handled by the launcher: no menu at all
}

// The main frame shows the UI's own origin only: web addresses go to the player's browser, anything else
// nowhere.
TEST_F(ShellTest, TheMainFrameStaysOnTheUiAndWebAddressesGoToTheBrowser) {
  auto shell = make_shell();
  ASSERT_TRUE(shell);
  struct Row {
    const wchar_t* uri;
    bool allowed;
    bool to_browser;
  };
  const std::vector<Row> rows = {
      {L"app://localhost/", true, false},
      {L"app://localhost/home?tab=1#x", true, false},
      {L"app://localhost", true, false},
      {L"app://localhost.evil/", false, false},  // another host that starts with the UI's
      {L"app://other/", false, false},
      {L"http://127.0.0.1:8787/auth/login", false, true},  // the API's origin, which the bridge trusts
      {L"https://pagamento.example/pix?id=1", false, true},
      {L"file:///C:/Windows/win.ini", false, false},
      {L"javascript:alert(1)", false, false},
      {L"ms-settings:privacy", false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(to_utf8(row.uri));
    opened_.clear();
    EXPECT_EQ(navigation_allowed(row.uri), row.allowed);
    EXPECT_EQ(opened_, row.to_browser ? std::vector<std::wstring>{row.uri} : std::vector<std::wstring>{});
  }
}

// When the browser process exits the view is gone: a new environment, controller and page, while the
// host, its dispatcher and the commands under way stay. A failed page is reloaded.
TEST_F(ShellTest, TheWebEngineIsBroughtBackAfterItsProcessesFail) {
  auto shell = make_shell();
  ASSERT_TRUE(shell);
  const std::string key = make_invoke_key();
  Dispatcher dispatcher(shell->sink(), key, &kTable);
  shell->set_message_handler([&](std::string_view text, const std::string& label) { dispatcher.handle(text, label); });
  const std::string call = R"({"cmd":"inline_answer","callback":300,"error":301,")" + std::string(protocol::kInvokeKey) + R"(":")" +
                           key + "\"}";
  int setups = 0;
  int loads = 0;
  record_.on_navigate = [&] {
    ++loads;
    if (loads == 1) {
      process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
      return;
    }
    // The view made again: the page's messages reach the same dispatcher.
    message(L"app://localhost/", call);
    close_window();
  };
  bool closed = false;
  shell->run([&] {
    ++setups;
    shell->on_close_requested("main", [&closed] {
      closed = true;
      ::PostQuitMessage(0);
    });
  });
  EXPECT_TRUE(closed);
  // A failed renderer: the same view loads the page again.
  process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
  EXPECT_EQ(setups, 1);
  EXPECT_EQ(record_.environments, 2);
  EXPECT_GE(record_.controllers_closed, 1);
  EXPECT_EQ(record_.navigations, (std::vector<std::wstring>{L"app://localhost/", L"app://localhost/"}));
  EXPECT_FALSE(record_.navigated_before_script);
  EXPECT_EQ(record_.reloads, 1);
  EXPECT_THAT(executed(), HasSubstr(R"(window["_300"](")" "na hora" R"("))"));
  const std::string log = log_text();
  EXPECT_THAT(log, HasSubstr("O processo do navegador do WebView2 terminou; recriando a janela do launcher"));
  EXPECT_THAT(log, HasSubstr("O processo da página do WebView2 terminou; recarregando a interface"));
}

// A web engine that keeps failing is not brought back for ever: the third failure within a minute ends
// the launcher with the reason (a message box in a player's build).
TEST_F(ShellTest, ThreeFailuresWithinAMinuteEndTheLauncher) {
  ::_putenv_s("UPDATER_NO_DIALOGS", "1");
  EXPECT_EXIT(
      {
        auto shell = make_shell();
        record_.on_navigate = [&] {
          for (int i = 0; i < 3; ++i) process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
        };
        run(*shell);
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "");
}

// The texts of a dialog's buttons, once it is up with them; empty when none came within a few seconds.
std::vector<std::wstring> dialog_buttons(const wchar_t* title, HWND& dialog) {
  std::vector<std::wstring> texts;
  for (int i = 0; i < 200 && texts.empty(); ++i) {
    ::Sleep(25);
    if ((dialog = ::FindWindowW(L"#32770", title)) == nullptr) continue;
    ::EnumChildWindows(
        dialog,
        [](HWND child, LPARAM out) {
          wchar_t cls[32] = {}, text[64] = {};
          ::GetClassNameW(child, cls, 32);
          if (::_wcsicmp(cls, L"Button") == 0 && ::GetWindowTextW(child, text, 64) > 0) {
            reinterpret_cast<std::vector<std::wstring>*>(out)->push_back(text);
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&texts));
  }
  return texts;
}

// The page's dialogs are the launcher's: its title, Portuguese buttons, and the page gets the answer.
TEST_F(ShellTest, PageDialogsAreTheLaunchersOwnWithPortugueseButtons) {
  auto shell = make_shell();
  ASSERT_TRUE(shell);
  struct Row {
    COREWEBVIEW2_SCRIPT_DIALOG_KIND kind;
    int press;
    std::vector<std::wstring> buttons;
    bool accepted;
  };
  const std::vector<Row> rows = {
      {COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT, IDOK, {L"OK"}, true},
      {COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM, IDCANCEL, {L"OK", L"Cancelar"}, false},
      {COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT, IDOK, {L"OK", L"Cancelar"}, true},
  };
  record_.on_navigate = [&] {
    for (const auto& row : rows) {
      SCOPED_TRACE(static_cast<int>(row.kind));
      std::vector<std::wstring> seen;
      // The player, on another thread while the dialog holds the window's.
      std::thread player([&] {
        HWND dialog = nullptr;
        seen = dialog_buttons(L"Janela de teste", dialog);
        if (dialog != nullptr) ::SendMessageW(dialog, TDM_CLICK_BUTTON, static_cast<WPARAM>(row.press), 0);
      });
      auto args = ComPtr<FakeScriptDialogArgs>::adopt(new FakeScriptDialogArgs(row.kind, L"Conta adicionada com sucesso!", L"proposto"));
      record_.on_script_dialog->Invoke(nullptr, args.get());
      player.join();
      EXPECT_EQ(seen, row.buttons);
      EXPECT_EQ(args->accepted, row.accepted);
      EXPECT_EQ(args->result_text, row.kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT ? L"proposto" : L"");
    }
    close_window();
  };
  EXPECT_TRUE(run(*shell));
}

TEST_F(ShellTest, TheViewTakesTheFocusWhenTheWindowIsActivated) {
  auto shell = make_shell();
  ASSERT_TRUE(shell);
  int before = 0;
  record_.on_navigate = [&] {
    before = record_.focus_moves;
    ::SendMessageW(record_.parent, WM_ACTIVATE, WA_ACTIVE, 0);
    close_window();
  };
  EXPECT_TRUE(run(*shell));
  EXPECT_EQ(record_.focus_moves, before + 1);
}

// Like the runtime's loader on a machine without the runtime, or with one older than the shell needs: no
// runtime found, and then neither a window nor an environment is made, so that the reason reaches the
// player even where no window can be.
TEST_F(ShellTest, WithoutAUsableRuntimeNoWindowAndTheReasonIsLogged) {
  struct Row {
    HRESULT found;
    std::wstring version;
    std::string error;
    std::string log;
  };
  const std::vector<Row> rows = {
      {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), L"", "não está instalado neste computador",
       "WebView2 Runtime não encontrado (0x80070002)"},
      {S_OK, L"109.0.1518.78", "(versão 109.0.1518.78) é antigo demais para o launcher, que precisa da versão 110.0.1587.40",
       "WebView2 Runtime antigo demais (109.0.1518.78): a janela precisa da versão 110.0.1587.40 ou mais recente"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.log);
    bool window_when_asked = true;
    bool environment_asked = false;
    platform::windows::WebView2Runtime runtime{[&](std::wstring& version) {
                                                 window_when_asked = ::FindWindowW(platform::windows::kWindowClass, nullptr) != nullptr;
                                                 version = row.version;
                                                 return row.found;
                                               },
                                               &compare_versions,
                                               [&](const std::wstring&, auto*, auto*) {
                                                 environment_asked = true;
                                                 return E_FAIL;
                                               },
                                               [](const std::wstring&) {}};
    std::string error;
    auto shell = platform::windows::create_webview2_shell(config_, runtime, error);
    EXPECT_FALSE(shell);
    EXPECT_FALSE(window_when_asked);
    EXPECT_FALSE(environment_asked);
    EXPECT_THAT(error, HasSubstr(row.error));
    EXPECT_THAT(error, HasSubstr("https://go.microsoft.com/fwlink/p/?LinkId=2124703"));
    EXPECT_THAT(log_text(), HasSubstr(row.log));
  }
}

}  // namespace
}  // namespace updater::test::webview2
