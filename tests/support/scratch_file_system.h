// A small file system of its own (tmpfs) on a folder while it lives, for what
// only a real one shows: a disk that fills up, or one mounted read-only. Only
// root may mount, and not in every container; Mounted() tells whether it is
// there, and a test without it skips itself.
#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace shx::fixtures {

class ScratchFileSystem {
public:
    enum class Access { ReadWrite, ReadOnly };

    // Mounts a file system of room bytes (rounded up to whole pages) on
    // folder, which must exist and stays hidden below it until the end.
    ScratchFileSystem(const std::filesystem::path& folder, uint64_t room, Access access)
        : folder_(folder) {
        const std::string options = "size=" + std::to_string(room) + ",mode=0777";
        const unsigned long flags =
            MS_NOSUID | MS_NODEV | (access == Access::ReadOnly ? MS_RDONLY : 0);
        mounted_ = ::geteuid() == 0 &&
                   ::mount("shx-scratch", folder.c_str(), "tmpfs", flags, options.c_str()) == 0;
    }
    ~ScratchFileSystem() {
        if (mounted_)
            ::umount2(folder_.c_str(), MNT_DETACH);
    }
    ScratchFileSystem(const ScratchFileSystem&) = delete;
    ScratchFileSystem& operator=(const ScratchFileSystem&) = delete;

    bool Mounted() const { return mounted_; }

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
};

} // namespace shx::fixtures
