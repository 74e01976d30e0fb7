// Extracts every record of a fuzzed archive with the core's extraction, going
// on past failures, and checks its promises: each file holds the bytes of the
// last chosen record of its name, refused names are exactly the ones that are
// not plain file names, a failed entry is one whose bytes run past the end of
// the file, and nothing else appears in the folder.
#include "fuzz_support.h"

#include "archive/unit_tPFFFile.h"
#include "core/extraction.h"
#include "core/write_failure.h"
#include "platform/errors.h"
#include "platform/file_output.h"

#include <filesystem>
#include <map>
#include <string>

using namespace shx;
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string archive(reinterpret_cast<const char*>(data), size);
    const std::string path = fuzz::WriteScratchFile("archive.pff", archive);
    const fs::path folder = fuzz::ScratchFolder() / "extracted";
    fs::remove_all(folder);
    fs::create_directory(folder);

    tPFFFile reader;
    try {
        reader.Open(path);
    } catch (const EOutOfMemory&) {
        return 0;
    }
    if (!reader.IsOpen() || reader.StoredCount() > fuzz::MaxWalkedRecords)
        return 0;

    std::vector<EntryRef> entries;
    for (uint32_t i = 1; i <= reader.StoredCount(); ++i)
        entries.push_back({&reader, i, 1});
    if (reader.FatCount > reader.StoredCount())
        entries.push_back(
            {&reader, reader.StoredCount() + 1, reader.FatCount - reader.StoredCount()});

    ExtractionReport report;
    ExtractionHooks goOn;
    goOn.OnFailure = [](const ExtractedEntry&) { return true; };
    ExtractEntries(entries, folder.string(), report, goOn);
    SHX_FUZZ_CHECK(report.Entries.size() == entries.size());

    std::map<std::string, std::string> expected; // file name -> bytes, the last record wins
    for (size_t n = 0; n < entries.size(); ++n) {
        const ExtractedEntry& outcome = report.Entries[n];
        const uint32_t index = entries[n].Index;
        const tPFFfatEntry record =
            index <= reader.StoredCount() ? reader.Fat[index] : tPFFfatEntry{};
        SHX_FUZZ_CHECK(outcome.Name == tBASEPFFFile::EntryName(record.Name));
        const bool inFile =
            record.DataSize == 0 || uint64_t{record.DataOffset} + record.DataSize <= archive.size();
        switch (outcome.Outcome) {
        case ExtractionOutcome::EmptySpace:
            SHX_FUZZ_CHECK(record.Status == 1);
            break;
        case ExtractionOutcome::Refused:
            SHX_FUZZ_CHECK(!IsPlainFileName(outcome.Name) && outcome.Path.empty());
            break;
        case ExtractionOutcome::Written:
            SHX_FUZZ_CHECK(inFile && outcome.Bytes == record.DataSize);
            expected[fs::path(outcome.Path).filename().string()] =
                record.DataSize == 0 ? std::string()
                                     : archive.substr(record.DataOffset, record.DataSize);
            break;
        case ExtractionOutcome::Failed:
            SHX_FUZZ_CHECK(!inFile && outcome.Reason == PastTheEndReason());
            expected.erase(fs::path(outcome.Path).filename().string());
            break;
        case ExtractionOutcome::Superseded:
            SHX_FUZZ_CHECK(IsPlainFileName(outcome.Name));
            break;
        case ExtractionOutcome::Kept:
        case ExtractionOutcome::NotReached:
            SHX_FUZZ_CHECK(false);
        }
    }
    std::map<std::string, std::string> written;
    for (const auto& file : fs::directory_iterator(folder))
        written[file.path().filename().string()] = fuzz::ReadWholeFile(file.path());
    SHX_FUZZ_CHECK(written == expected);
    return 0;
}
