#include "core/write_failure.h"

#include "platform/errors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <locale.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shx {

namespace fs = std::filesystem;

namespace {

// The errno value that the failed call left, where the error carries one.
int SystemErrorOf(const std::exception& error) {
    if (const auto* write = dynamic_cast<const EWriteError*>(&error))
        return write->SystemError();
    if (const auto* create = dynamic_cast<const EFCreateError*>(&error))
        return create->SystemError();
    if (const auto* open = dynamic_cast<const EFOpenError*>(&error))
        return open->SystemError();
    return 0;
}

// The system's description of error in the C locale: the rest of every
// message is English, and a translated clause inside it would read as noise.
std::string SystemText(int error) {
    static const locale_t plain = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    return plain ? ::strerror_l(error, plain) : std::strerror(error);
}

// What the system's refusal means for the user. EPERM is what some file
// systems answer where others say EACCES; EWOULDBLOCK is the hold of another
// opener, which the file's writing refuses to break.
std::string ReasonOfSystemError(int error) {
    switch (error) {
    case EPERM:
        return SystemText(EACCES);
    case EWOULDBLOCK:
        return "another program has the file open";
    default:
        return SystemText(error);
    }
}

bool IsHeldArchive(const struct stat& target, const tBASEPFFFile* archive) {
    struct stat held {};
    return archive && archive->ArchiveStream() &&
           ::fstat(archive->ArchiveStream()->Handle(), &held) == 0 &&
           held.st_dev == target.st_dev && held.st_ino == target.st_ino;
}

// The words for a path that names one of the archives being read.
std::string ArchiveAtPath(const std::string& path, const WrittenFrom& from) {
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0)
        return {};
    if (IsHeldArchive(target, from.OwnArchive))
        return "an entry may not be written over its own archive";
    for (const tBASEPFFFile* archive : from.OpenArchives)
        if (IsHeldArchive(target, archive))
            return "it is an archive that this program has open";
    return {};
}

// Whether another open of the file (this program's or another's) holds it
// with sharing denied, as the archives are held.
bool HeldByAnother(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

// Why the folder refuses a new file, or "" when it takes one.
std::string FolderRefusal(const fs::path& folder) {
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    if (error == std::errc::permission_denied)
        return "no permission to write in the folder";
    if (!fs::is_directory(status))
        return "the folder does not exist any more";
    // The effective user's rights: a program run by root for another user
    // is judged as that user.
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0)
        return {};
    if (errno == EROFS)
        return "the folder lies on a read-only file system";
    if (errno == EACCES || errno == EPERM)
        return "no permission to write in the folder";
    return {};
}

// What stands at path or around it that a user can see and change.
std::string CauseAtPath(const std::string& path) {
    const fs::path target(path);
    std::error_code error;
    const fs::file_status status = fs::symlink_status(target, error);
    if (fs::is_directory(status))
        return "a folder of that name is in the way";
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    if (std::string refusal = FolderRefusal(folder); !refusal.empty())
        return refusal;
    if (fs::exists(status) && HeldByAnother(target))
        return "another program has the file open";
    return {};
}

// The nearest folder at or above path that is there; "." for a relative
// path none of whose folders is.
fs::path NearestPresentFolder(fs::path path) {
    std::error_code error;
    while (!path.empty() && !fs::exists(fs::symlink_status(path, error)))
        path = path.has_relative_path() ? path.parent_path() : fs::path();
    return path.empty() ? fs::path(".") : path;
}

} // namespace

std::string PastTheEndReason(std::string_view container) {
    return "its bytes run past the end of " + std::string(container);
}

std::string WriteFailureReason(const std::string& path, const std::exception& error,
                               const WrittenFrom& from) {
    if (dynamic_cast<const EReadError*>(&error))
        return PastTheEndReason(from.Container);
    if (std::string archive = ArchiveAtPath(path, from); !archive.empty())
        return archive;
    if (std::string cause = CauseAtPath(path); !cause.empty())
        return cause;
    if (const int systemError = SystemErrorOf(error); systemError != 0)
        return ReasonOfSystemError(systemError);
    return error.what();
}

std::string MakeFolders(const std::string& folder) {
    const fs::path target(folder);
    std::error_code error;
    fs::create_directories(target, error);
    std::error_code ignored;
    if (fs::is_directory(target, ignored))
        return {};
    if (fs::exists(fs::status(target, ignored)))
        return "a file of that name is in the way";
    const fs::path above = NearestPresentFolder(target.parent_path());
    if (fs::is_directory(above, ignored))
        if (std::string refusal = FolderRefusal(above); !refusal.empty())
            return refusal;
    return ReasonOfSystemError(error ? error.value() : ENOTDIR);
}

std::string NotPlainFileNameReason(const std::string& name) {
    const bool separator = name.find_first_of("/\\") != std::string::npos;
    const bool control = std::any_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
    if (control && !separator)
        return "it holds a control character";
    return "it could lead outside the folder";
}

} // namespace shx
