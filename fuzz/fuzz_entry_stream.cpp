// Sequences of reads, writes and seeks through entry streams and range streams
// over a fuzzed archive. A model of the file (the input's bytes, changed by
// each write) tells what every read must deliver: a stream reads and writes
// only inside its entry's range of the file and never changes the file's size.
//
// The operations come from the end of the input, the archive is what remains
// at its front, so an archive followed by a few spare bytes is a good seed.
#include "fuzz_support.h"

#include "archive/unit_tPFFFile.h"
#include "platform/errors.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace shx;

namespace {

// A stream under test and the absolute range of the file it stands for.
struct OpenStream {
    std::unique_ptr<tFilePartStream> stream;
    int64_t start = 0; // absolute position of the range's first byte in the file
    int64_t size = 0;
};

constexpr int32_t MaxTransfer = 1 << 16;

// What a transfer of count bytes at pos of s may touch in a file of fileSize bytes.
int64_t Expected(const OpenStream& s, int64_t pos, int32_t count, int64_t fileSize) {
    if (count <= 0)
        return 0;
    const int64_t want = std::max<int64_t>(std::min<int64_t>(count, s.size - pos), 0);
    const int64_t from = s.start + pos;
    if (from < 0 || from >= fileSize)
        return 0;
    return std::min(want, fileSize - from);
}

void CheckPosition(const OpenStream& s) {
    SHX_FUZZ_CHECK(s.stream->RangePos >= 0 &&
                   s.stream->RangePos <= std::max<int64_t>(s.stream->RangeSize, 0));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    std::vector<uint8_t> operations;
    const int count = input.ConsumeIntegralInRange(0, 48);
    for (int i = 0; i < count * 9 && input.remaining_bytes() > 0; ++i)
        operations.push_back(input.ConsumeIntegral<uint8_t>());
    std::string model = input.ConsumeRemainingBytesAsString();
    const std::string path = fuzz::WriteScratchFile("streams.pff", model);

    tPFFFile reader;
    try {
        reader.Open(path);
    } catch (const EOutOfMemory&) {
        return 0;
    }
    if (!reader.IsOpen() || reader.FatCount == 0)
        return 0;

    FuzzedDataProvider ops(operations.data(), operations.size());
    std::vector<OpenStream> streams;
    std::vector<char> buffer(MaxTransfer);
    const auto fileSize = static_cast<int64_t>(model.size());
    while (ops.remaining_bytes() > 0) {
        const int op = ops.ConsumeIntegralInRange(0, 6);
        if (op == 0 || streams.empty()) {
            // A stream over an entry, by its name as the tools give it.
            const uint32_t index =
                1 + ops.ConsumeIntegral<uint32_t>() % std::min(reader.FatCount, 1u << 20);
            uint32_t status, offset, entrySize, attributes, gameAttr;
            std::string name;
            SHX_FUZZ_CHECK(
                reader.GetEntry(index, status, offset, entrySize, attributes, gameAttr, name) == 0);
            const int first = reader.IndexOf(name);
            SHX_FUZZ_CHECK(first >= 1);
            reader.GetEntry(static_cast<uint32_t>(first), status, offset, entrySize, attributes,
                            gameAttr, name);
            OpenStream s;
            s.stream = tFilePartStream::CreateForEntry(&reader, name, ops.ConsumeBool() ? 2 : 0);
            s.start = offset;
            s.size = s.stream->RangeSize;
            SHX_FUZZ_CHECK(s.stream->Lock && s.stream->Lock->FirstByte == offset);
            streams.push_back(std::move(s));
            continue;
        }
        OpenStream& s = streams[ops.ConsumeIntegral<uint8_t>() % streams.size()];
        const int64_t pos = s.stream->RangePos;
        switch (op) {
        case 1: { // read
            const auto n = ops.ConsumeIntegralInRange<int32_t>(-4, MaxTransfer);
            const int32_t got = s.stream->Read(buffer.data(), n);
            SHX_FUZZ_CHECK(got == Expected(s, pos, n, fileSize));
            SHX_FUZZ_CHECK(std::memcmp(buffer.data(), model.data() + s.start + pos,
                                       static_cast<size_t>(got)) == 0);
            SHX_FUZZ_CHECK(s.stream->RangePos == pos + got);
            break;
        }
        case 2: { // write
            const auto n = ops.ConsumeIntegralInRange<int32_t>(-4, 64);
            std::fill(buffer.begin(), buffer.begin() + std::max(n, 0),
                      static_cast<char>(ops.ConsumeIntegral<uint8_t>()));
            const int32_t put = s.stream->Write(buffer.data(), n);
            SHX_FUZZ_CHECK(put == Expected(s, pos, n, fileSize));
            std::memcpy(model.data() + s.start + pos, buffer.data(), static_cast<size_t>(put));
            SHX_FUZZ_CHECK(s.stream->RangePos == pos + put);
            break;
        }
        case 3: { // seek
            const auto offset = ops.ConsumeIntegral<int64_t>();
            const int origin = ops.ConsumeIntegralInRange(0, 3);
            const int64_t result = s.stream->Seek(offset, origin);
            SHX_FUZZ_CHECK(result == s.stream->RangePos);
            if (origin == 3)
                SHX_FUZZ_CHECK(result == pos);
            break;
        }
        case 4: { // exact read: all of it or "Stream read error"
            const auto n = ops.ConsumeIntegralInRange<int32_t>(0, MaxTransfer);
            const int64_t available = Expected(s, pos, n, fileSize);
            try {
                s.stream->ReadBuffer(buffer.data(), n);
                SHX_FUZZ_CHECK(available == n);
                SHX_FUZZ_CHECK(std::memcmp(buffer.data(), model.data() + s.start + pos,
                                           static_cast<size_t>(n)) == 0);
            } catch (const EReadError&) {
                SHX_FUZZ_CHECK(available < n);
            }
            break;
        }
        case 5: { // a range stream over an entry stream, as the sound viewer cuts one sound
            const auto start = ops.ConsumeIntegral<int32_t>();
            const auto length = ops.ConsumeIntegral<int32_t>();
            OpenStream inner;
            inner.stream = tFilePartStream::CreateForRange(s.stream.get(), start, length, 0);
            SHX_FUZZ_CHECK(inner.stream->Size() == std::max(length, 0));
            const auto n = ops.ConsumeIntegralInRange<int32_t>(0, MaxTransfer);
            const int32_t got = inner.stream->Read(buffer.data(), n);
            // Whatever the inner range claims, the bytes come from inside the entry.
            const int64_t expected =
                start < 0 ? 0 : Expected(s, start, std::min(n, std::max(length, 0)), fileSize);
            SHX_FUZZ_CHECK(got == expected);
            SHX_FUZZ_CHECK(std::memcmp(buffer.data(), model.data() + s.start + start,
                                       static_cast<size_t>(got)) == 0);
            SHX_FUZZ_CHECK(s.stream->RangePos == pos);
            CheckPosition(inner);
            break;
        }
        case 6: // size query
            SHX_FUZZ_CHECK(s.stream->Size() == s.size && s.stream->RangePos == pos);
            break;
        }
        CheckPosition(s);
    }
    streams.clear();
    reader.Close();
    // Writes went only where the model put them, and the file kept its size.
    SHX_FUZZ_CHECK(fuzz::ReadWholeFile(path) == model);
    return 0;
}
