// A new name for a file whose name is taken in a folder, as file managers
// offer one when extraction or an export finds a file already there:
// "RLE24 (2).TGA", then "RLE24 (3).TGA", and so on.
#pragma once

#include <string>
#include <unordered_set>

namespace shx {

// What stands in the way of a new file name (UTF-8) in a folder: nothing,
// a name that is not a plain file name (it could reach outside the folder),
// a name that something in the folder has already, or a name that another
// file of the same run is to take (one of reserved).
enum class NewNameCheck { Free, NotPlain, Taken, Reserved };

NewNameCheck CheckNewName(const std::string& folder, const std::string& name,
                          const std::unordered_set<std::string>& reserved);

// The first free one of "STEM (2).EXT", "STEM (3).EXT"... for name
// "STEM.EXT" (the extension is what follows the last dot; a leading dot
// starts no extension). A name that ends in " (N)" already counts on from
// N + 1, so a second rename does not give "RLE24 (2) (2).TGA".
std::string FreeFileName(const std::string& folder, const std::string& name,
                         const std::unordered_set<std::string>& reserved);

} // namespace shx
