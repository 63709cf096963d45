// Names shared with the page-side bridge library (ui/src/bridge): the request members the host reads
// besides the command's own arguments, and the reserved command of the built-in services.
#pragma once

namespace updater::protocol {

inline constexpr const char* kCmd = "cmd";
inline constexpr const char* kCallback = "callback";
inline constexpr const char* kError = "error";
inline constexpr const char* kInvokeKey = "__invokeKey";
inline constexpr const char* kServiceCommand = "__service";
inline constexpr const char* kServiceName = "service";
inline constexpr const char* kServiceMessage = "message";

// Application-wide events of the launcher update check.
inline constexpr const char* kUpdateCheckEvent = "updater://check-update";
inline constexpr const char* kUpdateAvailableEvent = "updater://update-available";
inline constexpr const char* kUpdateStatusEvent = "updater://update-status";

// Changes the host watches for the page (host/local_watch.h).
inline constexpr const char* kAccountsChangedEvent = "accounts-changed";
inline constexpr const char* kGameRunningEvent = "game-running";

}  // namespace updater::protocol
