// The bytes of one entry, copied out of its archive as they are, to wherever
// the caller sends them (shxtool's cat and extract -p: standard output).
#pragma once

#include "archive/unit_tPFFFile.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace shx {

enum class EntryCopy {
    Copied,     // every byte went to the sink
    NoFile,     // empty space, or a record past the stored ones: no bytes
    PastTheEnd, // the file does not hold the entry whole: nothing was sent
};

// Takes the next piece of the bytes; raises what the caller makes of a
// destination that refuses them.
using ByteSink = std::function<void(const char* data, size_t size)>;

// What CopyEntryBytes would do with the entry at index (1-based), without
// reading its bytes: so that a caller can say what comes before it comes.
EntryCopy EntryCopyOf(const tBASEPFFFile& archive, uint32_t index);

// Sends the bytes of the entry at index (1-based) to sink, in pieces of up to
// a MiB. An entry that the file does not hold whole sends nothing, so that no
// part of it can pass for the whole (PastTheEndReason tells why). Raises
// EReadError when a read ends short anyway (the file shrank meanwhile).
EntryCopy CopyEntryBytes(const tBASEPFFFile& archive, uint32_t index, const ByteSink& sink);

} // namespace shx
