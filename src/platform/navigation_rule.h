// What the window's main frame may show. The UI is the window's only page: an address of another origin
// would take the UI (and the bridge's origins) away from the player with no way back, since the window
// has no address bar, reload or back keys. Both window shells ask this before a main-frame navigation.
#pragma once

#include <string_view>

namespace updater::platform {

enum class Navigation {
  show,             // the UI's own origin: the frame goes there
  open_in_browser,  // another http(s) address: the user's default browser opens it, the UI stays
  refuse,           // anything else (file:, data:, about:, other schemes): nowhere
};

// `ui_origin` is "scheme://host[:port]" (the uiOrigin setting) or any address of that origin. Scheme and
// host compare without case; the rest of the authority (user info, port) must be the same.
Navigation main_frame_navigation(std::string_view url, std::string_view ui_origin);

}  // namespace updater::platform
