#pragma once
// The user's folders for application data, by the XDG base directory rules.

#include <string>

namespace host {
// $XDG_DATA_HOME (default ~/.local/share) for local data, $XDG_CONFIG_HOME (default ~/.config) for
// roaming data; a variable that is unset, empty or not absolute takes the default. The home
// directory is $HOME, else the user database's entry. Empty when no folder can be found.
std::string GetUserDataFolder(bool roaming);
} // namespace host
