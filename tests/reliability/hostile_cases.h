// Damaged and hostile archives shared by every table that runs them through a
// reader, a window or shxtool, and another process that holds a file locked.
#pragma once

#include "writers.h"

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <set>
#include <span>
#include <string>

namespace shx::fixtures {

// A small archive of the kinds of entries the tools read: a sound, a sound
// collection, a mission, an empty entry and a terrain descriptor.
PffWriter SmallArchive();

// The lengths at which cutting writer's archive changes what a reader meets:
// in and just after the header, on and beside each table record's edges, and
// at the first, second and last byte of each entry. The readers' own table
// cuts at every byte; the windows and shxtool, which cost far more per run
// (most of all under the sanitizers), cut at these.
std::set<size_t> TellingCutLengths(const PffWriter& writer);

// A whole mission file: active ("BMS" and a fourth byte), with a name, a
// header text, game types and the three header names.
std::string SmallMission();

// One record after the header, then data bytes.
std::string OneRecord(uint32_t offset, uint32_t size, const std::string& name = "ENTRY.DAT",
                      const std::string& data = std::string(64, 'd'));

struct HostileArchive {
    const char* name;
    std::function<std::string()> bytes;
    uint32_t fatCount; // what the reader reports; 0 for refused files
};

void PrintTo(const HostileArchive& c, std::ostream* out);

std::span<const HostileArchive> HostileArchiveCases();

// Another process that holds path with sharing denied until destroyed.
class LockingProcess {
public:
    explicit LockingProcess(const std::string& path);
    ~LockingProcess();
    LockingProcess(const LockingProcess&) = delete;
    LockingProcess& operator=(const LockingProcess&) = delete;
    bool Locked() const { return locked_; }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool locked_ = false;
};

} // namespace shx::fixtures
