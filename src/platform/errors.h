// Exceptions of the system. Each carries the text that the error report shows.
#pragma once

#include <stdexcept>
#include <string>

namespace shx {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

class EOutOfMemory : public Exception {
public:
    EOutOfMemory() : Exception("Out of memory") {}
};

class EStreamError : public Exception {
public:
    using Exception::Exception;
};

// A stream delivered fewer bytes than an exact read asked for.
class EReadError : public EStreamError {
public:
    EReadError() : EStreamError("Stream read error") {}
};

// A stream took fewer bytes than an exact write asked for. SystemError is
// the errno value of the failed write (0 when the system gave none).
class EWriteError : public EStreamError {
public:
    explicit EWriteError(int systemError = 0)
        : EStreamError("Stream write error"), systemError_(systemError) {}
    int SystemError() const { return systemError_; }

private:
    int systemError_;
};

// A file or a part of one could not be opened. SystemError is the errno value
// of the refused system call (0 when the refusal did not come from the system),
// so that callers can tell a missing file from one held by another program.
class EFOpenError : public EStreamError {
public:
    explicit EFOpenError(const std::string& message, int systemError = 0)
        : EStreamError(message), systemError_(systemError) {}
    int SystemError() const { return systemError_; }

private:
    int systemError_;
};

// A file took its name, but the name could not be put on the disk: it is in
// place, yet a power cut could still bring back what was there before.
class EFileNotSynced : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// SystemError is the errno value of the refused call, as for EFOpenError.
class EFCreateError : public EStreamError {
public:
    explicit EFCreateError(const std::string& fileName, int systemError = 0)
        : EStreamError("Cannot create file " + fileName), systemError_(systemError) {}
    int SystemError() const { return systemError_; }

private:
    int systemError_;
};

} // namespace shx
