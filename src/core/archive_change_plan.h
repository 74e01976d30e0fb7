// Planning a change: every operation checked and applied to a copy of the
// table before anything is written. Private to the archive changes; their
// callers use core/archive_edit.h.
#pragma once

#include "core/archive_edit.h"
#include "core/archive_edit_writing.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace shx::edit {

class WordDefaults;

// A change worked out on a copy of the table: the records it ends with, and
// the bytes each changed record takes (written in this order after the end of
// the file).
class ChangePlan {
public:
    // original: the archive's table as the change finds it, for the default
    // words; it must outlive the plan.
    explicit ChangePlan(const std::vector<tPFFfatEntry>& original);
    ~ChangePlan();
    ChangePlan(const ChangePlan&) = delete;
    ChangePlan& operator=(const ChangePlan&) = delete;

    // Checks and applies one operation to the table; fills result.
    void Apply(const EditOperation& op, EditResult& result);

    const std::vector<tPFFfatEntry>& Table() const { return table_; }
    std::vector<tPFFfatEntry>& Table() { return table_; }
    // The records that take new bytes (0-based), with their sources, in order.
    const std::vector<std::pair<size_t, const Source*>>& Pieces() const { return pieces_; }
    uint64_t NewBytes() const;

private:
    // A stored ordinary record at a 1-based index; "" or why not.
    std::string RecordProblem(uint32_t index) const;
    std::string Label(uint32_t index) const;

    // How many ordinary records have each name, folded; made when first
    // needed (replacing or removing needs no names).
    std::unordered_map<std::string, uint32_t>& Names();

    // The first ordinary record named so (ASCII case ignored), 1-based, or 0.
    uint32_t FindName(const std::string& ansi);
    void Forget(const std::string& ansi);

    // Opens the operation's source; false (and the reason) when it cannot.
    const Source* TakeSource(const EditOperation& op, EditResult& result);

    // The record (0-based) takes the source's bytes; a record given bytes
    // twice in one change writes only the last.
    void GiveBytes(size_t record, const Source* source);

    void Add(const EditOperation& op, EditResult& result);
    void Replace(const EditOperation& op, EditResult& result);
    void Rename(const EditOperation& op, EditResult& result);
    void Remove(const EditOperation& op, EditResult& result);

    const std::vector<tPFFfatEntry>& original_;
    std::vector<tPFFfatEntry> table_;
    std::unique_ptr<WordDefaults> defaults_;
    std::optional<tPFFfatEntry> emptyWords_;
    std::unordered_map<std::string, uint32_t> names_;
    bool namesMade_ = false;
    std::vector<std::unique_ptr<Source>> sources_;
    std::vector<std::pair<size_t, const Source*>> pieces_;
    std::unordered_map<size_t, size_t> pieceOf_;
};

} // namespace shx::edit
