#include "platform/file_output.h"

#include "platform/errors.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace shx {

namespace {

// Holds the file at path, when there is one that can be opened, with sharing
// denied until destroyed; Refused() tells that another opener holds it so.
class ExistingFileHold {
public:
    explicit ExistingFileHold(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
        absent_ = fd_ < 0 && errno == ENOENT;
        refused_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    }
    ~ExistingFileHold() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    ExistingFileHold(const ExistingFileHold&) = delete;
    ExistingFileHold& operator=(const ExistingFileHold&) = delete;

    bool Refused() const { return refused_; }
    bool Absent() const { return absent_; }

private:
    int fd_;
    bool refused_ = false;
    bool absent_ = false;
};

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void ReplaceThroughTemporary(const std::string& path, const std::function<void(TStream&)>& write) {
    std::unique_ptr<TFileStream> temporary;
    try {
        temporary = TFileStream::CreateTemporary(FolderOf(path), BaseNameOf(path));
    } catch (const EFCreateError&) {
        throw EFCreateError(path);
    }
    const std::string temporaryName = temporary->FileName();
    try {
        write(*temporary);
    } catch (...) {
        temporary.reset();
        std::remove(temporaryName.c_str());
        throw;
    }
    if (std::rename(temporaryName.c_str(), path.c_str()) != 0) {
        temporary.reset();
        std::remove(temporaryName.c_str());
        throw EFCreateError(path);
    }
}

// A file that does not exist yet is written without any name and takes path
// in one step once complete: one change to the folder instead of a create and
// a rename. False where the file system cannot make unnamed files.
bool WriteNewFileUnnamed(const std::string& path, const std::function<void(TStream&)>& write) {
    const std::unique_ptr<TFileStream> unnamed = TFileStream::CreateUnnamed(FolderOf(path));
    if (!unnamed)
        return false;
    write(*unnamed);
    const int error = unnamed->LinkAs(path);
    if (error == EEXIST) {
        // Another program made path meanwhile (or it is a dangling link):
        // replace it as any existing file is replaced, with the bytes written.
        if (ExistingFileHold(path).Refused())
            throw EFCreateError(path);
        unnamed->SetPosition(0);
        ReplaceThroughTemporary(path,
                                [&](TStream& out) { out.CopyFrom(*unnamed, unnamed->Size()); });
    } else if (error != 0) {
        throw EFCreateError(path);
    }
    return true;
}

} // namespace

bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F)
            return false;
    }
    return true;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

void WriteFileWhole(const std::string& path, const std::function<void(TStream&)>& write) {
    const ExistingFileHold existing(path);
    if (existing.Refused())
        throw EFCreateError(path);
    if (existing.Absent() && WriteNewFileUnnamed(path, write))
        return;
    ReplaceThroughTemporary(path, write);
}

} // namespace shx
