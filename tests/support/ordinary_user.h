// Lets a test see file permissions as an ordinary user sees them, also when
// the tests run as root (who may read and write every file).
#pragma once

#include <filesystem>

namespace shx::fixtures {

// While alive, a process running as root acts with the effective user and
// group "nobody" (65534); an ordinary user stays as it is. Active() tells
// whether permissions now apply (a test skips itself when they cannot).
class ScopedOrdinaryUser {
public:
    ScopedOrdinaryUser();
    ~ScopedOrdinaryUser();
    ScopedOrdinaryUser(const ScopedOrdinaryUser&) = delete;
    ScopedOrdinaryUser& operator=(const ScopedOrdinaryUser&) = delete;
    bool Active() const { return active_; }

private:
    bool switched_ = false;
    bool active_ = false;
};

// Gives path the permission bits mode (e.g. 0444), for every user.
void SetMode(const std::filesystem::path& path, std::filesystem::perms mode);

} // namespace shx::fixtures
