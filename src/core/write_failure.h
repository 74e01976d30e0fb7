// Why a file that extraction or a sound export writes could not be written,
// in the words that the windows and shxtool both show: what stands at the
// path (a folder of that name, an archive this program reads), what the
// folder allows, and else the system's own reason for the call that failed
// ("No space left on device", "File too large"); and why a folder to write
// into could not be made.
#pragma once

#include "archive/unit_tPFFFile.h"

#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace shx {

// Where the bytes of a failed file came from, and what it may not replace.
struct WrittenFrom {
    // What the bytes are read from, as a read that ends short names it.
    std::string_view Container = "the archive";
    // The archive that holds the entry being written; none for a sound.
    const tBASEPFFFile* OwnArchive = nullptr;
    // Every archive this program holds open (closed ones are passed over).
    std::vector<const tBASEPFFFile*> OpenArchives;
};

// The reason for a read that ended before the last byte of what it copies.
std::string PastTheEndReason(std::string_view container = "the archive");

// Why path (UTF-8) could not be written when error ended the write. In this
// order: a read that ended short (EReadError); the same file as the entry's
// own archive or another open archive (the same device and inode, whatever
// the name); a folder of that name; a folder that is gone, that may not be
// written in, or that lies on a read-only file system; a file that another
// program holds; the system's text for the error's SystemError() (in English,
// as every other word of the program); else the error's message. Looks at the
// file system as it is now.
std::string WriteFailureReason(const std::string& path, const std::exception& error,
                               const WrittenFrom& from);

// Makes folder (UTF-8) and every folder above it that is missing, as a
// extraction or sound export into it needs. "" when it is a folder then;
// else why not: a file of that name in the way, what the nearest folder
// above it that is there allows (as WriteFailureReason words it), else the
// system's text for the failed call.
std::string MakeFolders(const std::string& folder);

// Why a stored name is not taken as a file name (see IsPlainFileName), in
// the words after "not a plain file name; ": a control character among its
// bytes, or else it could lead outside the folder (a separator, "." or
// "..", or no name at all).
std::string NotPlainFileNameReason(const std::string& name);

} // namespace shx
