// Finding the game's files. The game came from a file system that ignores the
// case of names; on Linux the same names are found by an ASCII case-insensitive
// match inside each folder, and the default install folder lives in Wine.
#pragma once

#include <string>
#include <vector>

namespace shx {

// The name of the entry of folder that equals name when ASCII letters are
// folded; an entry spelt exactly like name wins, then the first in byte order.
// Empty when there is none (or the folder cannot be read).
std::string FindNameNoCase(const std::string& folder, const std::string& name);

// folder joined with the name the entry really has, or with name itself
// when no entry matches (so that opening it fails the ordinary way).
std::string ResolveNoCase(const std::string& folder, const std::string& name);

// Follows each part of relative (separated by "/") from base, matching the
// parts without regard to case. Empty when some part is missing.
std::string ResolvePathNoCase(const std::string& base, const std::string& relative);

// The Wine prefix: $WINEPREFIX, else ~/.wine. Empty when neither is known.
std::string WinePrefix();

// Where the game installs itself by default, in the order to try: on Windows
// the one folder; on Linux the existing matches inside the Wine prefix.
std::vector<std::string> DefaultInstallFolders();

// The first default install folder that holds the file fileName (any case);
// empty when none does.
std::string FindDefaultGameFolder(const std::string& fileName);

} // namespace shx
