// The WebView2 window shell against the test double of the SDK (webview2_fake.h): assets, the page
// channel, the order and thread of the scripts it runs, closing, and a missing runtime.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "bridge/dispatcher.h"
#include "bridge/protocol.h"
#include "core/host_log.h"
#include "platform/windows/wide_text.h"
#include "support/bridge_harness.h"
#include "support/brotli_compress.h"
#include "webview2_fake.h"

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
    auto shell = platform::windows::create_webview2_shell(config_, fake_runtime(record_), error);
    EXPECT_TRUE(shell) << error;
    return shell;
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

// Like the runtime's loader on a machine without the runtime: no runtime found, and then neither a
// window nor an environment is made, so that the reason reaches the player even where no window can be.
TEST_F(ShellTest, WithoutTheRuntimeNoWindowAndTheReasonIsLogged) {
  bool window_when_asked = true;
  bool environment_asked = false;
  platform::windows::WebView2Runtime missing{[&] {
                                               window_when_asked =
                                                   ::FindWindowW(platform::windows::kWindowClass, nullptr) != nullptr;
                                               return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
                                             },
                                             [&](const std::wstring&, auto*, auto*) {
                                               environment_asked = true;
                                               return E_FAIL;
                                             }};
  std::string error;
  auto shell = platform::windows::create_webview2_shell(config_, missing, error);
  EXPECT_FALSE(shell);
  EXPECT_FALSE(window_when_asked);
  EXPECT_FALSE(environment_asked);
  EXPECT_THAT(error, HasSubstr("WebView2 Runtime"));
  EXPECT_THAT(error, HasSubstr("https://go.microsoft.com/fwlink/p/?LinkId=2124703"));
  std::ifstream log(log_file_path(project_.dir()));
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_THAT(text.str(), HasSubstr("WebView2 Runtime não encontrado (0x80070002)"));
}

}  // namespace
}  // namespace updater::test::webview2
