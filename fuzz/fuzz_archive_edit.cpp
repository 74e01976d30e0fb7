// Changes an archive by operations decoded from the input and checks each
// change against a plain model of its records (names, bytes, order): a change
// that every operation allows is made exactly; one that any refuses, or that a
// failed write stops, leaves the file byte for byte as it was. Compacting
// keeps the ordinary entries in order and drops the rest.
//
// The input is read three bytes at a time: what to do, which record or name,
// and a length that also gives the bytes' content.
#include "fuzz_support.h"

#include "archive/unit_tPFFFile.h"
#include "core/archive_edit.h"
#include "platform/ansi_text.h"
#include "platform/bytes.h"

#include <string>
#include <vector>

using namespace shx;

namespace {

struct Record {
    bool empty = false;
    std::string name; // as stored (Windows ANSI)
    std::string bytes;
};

// Names valid and not: two that differ in letter case only, one of 12 and one
// of 13 bytes, a folder, a control character, a character the code page holds
// (the euro sign) and one it does not, none at all.
const char* const Names[] = {"A.WAV",
                             "a.wav",
                             "B.TGA",
                             "C",
                             "TWELVE12.TXT",
                             "THIRTEEN1.TXT",
                             "../X.WAV",
                             "D\x1b",
                             "\xE2\x82\xAC.TXT",
                             "\xE6\x97\xA5",
                             ""};

bool Taken(const std::vector<Record>& model, const std::string& ansi, size_t except) {
    const std::string folded = LowerAscii(ansi);
    for (size_t i = 0; i < model.size(); ++i)
        if (i != except && !model[i].empty && LowerAscii(model[i].name) == folded)
            return true;
    return false;
}

void CheckArchive(const std::string& path, const std::vector<Record>& model) {
    tPFFFile reader;
    reader.OpenForReading(path);
    SHX_FUZZ_CHECK(reader.IsOpen());
    SHX_FUZZ_CHECK(reader.FatCount == model.size());
    SHX_FUZZ_CHECK(reader.StoredCount() == model.size());
    for (uint32_t i = 1; i <= reader.FatCount; ++i) {
        const tPFFfatEntry& record = reader.Fat[i];
        const Record& expected = model[i - 1];
        SHX_FUZZ_CHECK((record.Status == 1) == expected.empty);
        SHX_FUZZ_CHECK(tBASEPFFFile::EntryName(record.Name) == expected.name);
        if (expected.empty)
            continue;
        std::string bytes(record.DataSize, '\0');
        SHX_FUZZ_CHECK(record.DataSize == expected.bytes.size());
        SHX_FUZZ_CHECK(reader.ArchiveStream()->ReadAt(record.DataOffset, bytes.data(),
                                                      static_cast<int32_t>(bytes.size())) ==
                       static_cast<int32_t>(bytes.size()));
        SHX_FUZZ_CHECK(bytes == expected.bytes);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = (fuzz::ScratchFolder() / "edited.pff").string();
    std::filesystem::remove(path);
    if (!CreateArchive(path,
                       {EditOperation::Add("FIRST.DAT", {"", std::string("first")}, {.Status = 0})})
             .Committed)
        std::abort();
    std::vector<Record> model = {{false, "FIRST.DAT", "first"}};

    std::vector<EditOperation> change;
    std::vector<Record> next = model;
    bool allowed = true;
    int failAt = -1; // the write of the next change that fails, if any
    const RecordWords plain{.Status = 0, .Attributes = 0, .GameAttr = 0, .Spare = 0};

    for (size_t at = 0; at + 3 <= size; at += 3) {
        const uint8_t what = data[at], which = data[at + 1], length = data[at + 2];
        const std::string typed = Names[which % std::size(Names)];
        const std::string ansi = Utf8ToAnsi(typed);
        const uint32_t index = which % (next.size() + 2); // 0 and one past the end: no record
        const bool ordinary = index >= 1 && index <= next.size() && !next[index - 1].empty;
        const std::string bytes(length, static_cast<char>(what ^ length));
        switch (what % 8) {
        case 0:
        case 1:
            change.push_back(EditOperation::Add(typed, {"", bytes}, plain));
            allowed = allowed && EntryNameProblem(typed).empty() && !Taken(next, ansi, SIZE_MAX);
            next.push_back({false, ansi, bytes});
            break;
        case 2:
            change.push_back(EditOperation::Replace(index, {"", bytes}));
            allowed = allowed && ordinary;
            if (ordinary)
                next[index - 1].bytes = bytes;
            break;
        case 3:
            change.push_back(EditOperation::Rename(index, typed));
            allowed = allowed && ordinary && EntryNameProblem(typed).empty() &&
                      !Taken(next, ansi, index - 1);
            if (ordinary)
                next[index - 1].name = ansi;
            break;
        case 4:
            change.push_back(EditOperation::Remove(index));
            allowed = allowed && ordinary;
            if (ordinary)
                next[index - 1] = {true, "", ""};
            break;
        case 5:
            failAt = length % 8;
            break;
        case 6:
        case 7: {
            // The change so far is made (or refused, or stopped); with 7 the
            // archive is compacted afterwards.
            const std::string before = fuzz::ReadWholeFile(path);
            int writes = 0;
            EditOptions options{.Backup = false};
            if (failAt >= 0)
                options.BeforeWrite = [&](EditStep step) {
                    if (writes++ == failAt && step != EditStep::CommitSync)
                        throw EWriteError();
                };
            bool stopped = false;
            bool committed = false;
            try {
                committed = EditArchiveFile(path, change, options).Committed;
            } catch (const EArchiveEdit&) {
                stopped = true;
            }
            SHX_FUZZ_CHECK(stopped || committed == allowed);
            if (committed)
                model = next;
            else
                SHX_FUZZ_CHECK(fuzz::ReadWholeFile(path) == before);
            CheckArchive(path, model);
            if (what % 8 == 7) {
                CompactArchive(path, {.Backup = false});
                std::erase_if(model, [](const Record& record) { return record.empty; });
                CheckArchive(path, model);
            }
            change.clear();
            next = model;
            allowed = true;
            failAt = -1;
            break;
        }
        }
    }
    return 0;
}
