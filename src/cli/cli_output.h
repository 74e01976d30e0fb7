// Output of shxtool: rows of tab-separated fields (one row a line) or one JSON
// document on standard output, complaints on standard error.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace shx::cli {

// A failure that ends the command with exit status 1; main() shows the text.
class CommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A command line that makes no sense; ends with exit status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How much a command says besides its answer: Quiet keeps to what was asked
// for (and errors), Verbose tells more.
enum class Verbosity { Quiet, Normal, Verbose };

// Appends text as a terminal may safely show it: every control character
// (C0, DEL and, in UTF-8, C1 such as U+009B) becomes "?", so that no name can
// move the cursor, set a window title or break a line or a row apart. Every
// name that shxtool prints in text goes through here.
void AppendShown(std::string& out, std::string_view text);
std::string Shown(std::string_view text);

// Collects rows in a buffer and writes it in large pieces: listing 100,000
// entries must not cost a write per line.
class RowWriter {
public:
    explicit RowWriter(std::FILE* stream = stdout) : stream_(stream) {}
    ~RowWriter();
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;

    // A text field, shown as AppendShown shows it: tabs, line ends and other
    // control characters would break the row apart.
    RowWriter& Text(std::string_view text);
    // A text known to hold no control character (the type table's names, a
    // text that Shown already made safe), as it is.
    RowWriter& SafeText(std::string_view text);
    // A name or text from an archive (Windows ANSI), as UTF-8, shown as Text.
    RowWriter& Name(std::string_view ansi);
    RowWriter& Number(uint32_t value);
    RowWriter& Number(int32_t value);
    // Ends the row, which stands times over: a run of equal rows is made once.
    void EndRow(uint64_t times = 1);
    void Flush();

private:
    // Room for a field of up to count bytes after its separator; returns
    // where the field's bytes go.
    char* Field(size_t count);
    char* Room(size_t count) {
        return capacity_ - used_ >= count ? buffer_.get() + used_ : Grow(count);
    }
    char* Grow(size_t count);
    std::FILE* stream_;
    // Rows are made in place, without a string's checks on every append: a
    // listing writes millions of short fields.
    std::unique_ptr<char[]> buffer_;
    size_t used_ = 0;
    size_t capacity_ = 0;
    size_t rowStart_ = 0; // where the row being made begins in buffer_
    bool rowStarted_ = false;
};

// A name or text from an archive (Windows ANSI) as UTF-8. Most names are plain
// ASCII, which needs no conversion at all. For JSON, which escapes what it must.
std::string NameText(const std::string& ansi);
// The same, shown safely (Shown) for text output and messages.
std::string ShownName(const std::string& ansi);

// The version of the JSON documents' layout, in each document's "version"
// field. It changes only when a field changes meaning or goes away.
inline constexpr int JsonVersion = 1;

// A command's JSON document: an object with "version" and the given fields.
nlohmann::json JsonDocument(nlohmann::json fields);

void WriteJson(const nlohmann::json& document, std::FILE* stream = stdout);

// One JSON document whose array field arrayKey is written element by element,
// exactly as WriteJson writes the whole document: a listing of millions of
// rows never holds them all.
class JsonArrayWriter {
public:
    // document holds every other field; its arrayKey field is filled here.
    JsonArrayWriter(nlohmann::json document, const std::string& arrayKey,
                    std::FILE* stream = stdout);
    JsonArrayWriter(const JsonArrayWriter&) = delete;
    JsonArrayWriter& operator=(const JsonArrayWriter&) = delete;

    // The element times over, dumped once.
    void Add(const nlohmann::json& element, uint64_t times = 1);
    // Closes the array and the document and writes what is left. A command
    // that fails before leaves the document unclosed, so that no reader takes
    // it for the whole list.
    void Finish();

private:
    void Flush();
    std::FILE* stream_;
    std::string buffer_;
    std::string indent_; // before each element's lines
    std::string tail_;   // what follows the array
    bool empty_ = true;
    bool finished_ = false;
};

// "shxtool: <message>" on standard error, the message shown safely (Shown).
void Complain(const std::string& message);

// "1 entry" / "2 entries": a count with its noun.
std::string Counted(uint64_t count, const char* one, const char* many);

} // namespace shx::cli
