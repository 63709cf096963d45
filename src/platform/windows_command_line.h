// The Windows command-line forms, kept as pure functions so every platform's tests check them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace updater::platform {

// One argument as the Microsoft C runtime and CommandLineToArgvW read it back: left as it is unless it
// is empty or holds a space, tab, line feed, vertical tab or double quote; otherwise wrapped in double
// quotes, with each double quote escaped by a backslash and the backslashes before a double quote (or
// before the closing quote) doubled.
std::string windows_quote_argument(std::string_view arg);

// The arguments quoted one by one and joined with single spaces (the parameters text of a shell start).
std::string windows_join_arguments(const std::vector<std::string>& args);

}  // namespace updater::platform
