#include "cli/cli_output.h"

#include "platform/ansi_text.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace shx::cli {

namespace {
constexpr size_t FlushThreshold = 1 << 16;

// Two spaces a level. A text that is not UTF-8 (a file name given on the
// command line may be any bytes) shows U+FFFD where it breaks, instead of
// ending the command.
//
// The dump escapes C0 alone; DEL and C1 (U+0080 to U+009F, which Windows-1252's
// undefined bytes become) are control characters too, escaped here. Outside
// strings a JSON text holds neither.
std::string Dump(const nlohmann::json& value) {
    const std::string text = value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    const auto control = [&](size_t i) {
        const auto c = static_cast<unsigned char>(text[i]);
        return c == 0x7F || (c == 0xC2 && i + 1 < text.size() &&
                             static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                             static_cast<unsigned char>(text[i + 1]) <= 0x9F);
    };
    size_t i = 0;
    while (i < text.size() && !control(i))
        ++i;
    if (i == text.size())
        return text;
    std::string escaped = text.substr(0, i);
    for (; i < text.size(); ++i) {
        if (!control(i)) {
            escaped += text[i];
            continue;
        }
        const unsigned code = text[i] == 0x7F ? 0x7Fu : static_cast<unsigned char>(text[++i]);
        char unit[8];
        std::snprintf(unit, sizeof unit, "\\u%04x", code);
        escaped += unit;
    }
    return escaped;
}

// Most names are plain ASCII, which reads the same in Windows ANSI and UTF-8.
bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

namespace {

// Walks text as the output shows it: copy(from, count) for each run of bytes
// shown as they are, a run at a time (a listing shows millions of names),
// and mark() for each control character (C0, DEL, or a C1 control's UTF-8
// pair) in its place. Any other 0xC2 pair is shown as it is.
template <typename Copy, typename Mark>
void WalkShown(std::string_view text, const Copy& copy, const Mark& mark) {
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte != 0x7F && byte != 0xC2)
            continue;
        size_t width = 1;
        if (byte == 0xC2) {
            if (i + 1 >= text.size() || (static_cast<unsigned char>(text[i + 1]) & 0xE0) != 0x80)
                continue;
            width = 2;
        }
        copy(text.data() + run, i - run);
        mark();
        i += width - 1;
        run = i + 1;
    }
    copy(text.data() + run, text.size() - run);
}

} // namespace

void AppendShown(std::string& out, std::string_view text) {
    WalkShown(
        text, [&](const char* from, size_t count) { out.append(from, count); },
        [&] { out += '?'; });
}

std::string Shown(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    AppendShown(shown, text);
    return shown;
}

RowWriter::~RowWriter() {
    Flush();
}

namespace {

// Writes text as AppendShown shows it to out, which has room for all of it
// (the shown text is never longer); returns the bytes written.
size_t WriteShown(char* out, std::string_view text) {
    char* const start = out;
    WalkShown(
        text,
        [&](const char* from, size_t count) {
            std::memcpy(out, from, count);
            out += count;
        },
        [&] { *out++ = '?'; });
    return static_cast<size_t>(out - start);
}

// Printable ASCII: the same in Windows ANSI and UTF-8, and shown as it is.
bool IsPlainAscii(std::string_view text) {
    unsigned char outside = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        outside |= static_cast<unsigned char>(byte < 0x20 || byte >= 0x7F);
    }
    return outside == 0;
}

} // namespace

char* RowWriter::Grow(size_t count) {
    const size_t capacity = std::max({capacity_ * 2, used_ + count, 2 * FlushThreshold});
    auto grown = std::make_unique<char[]>(capacity);
    if (used_ > 0)
        std::memcpy(grown.get(), buffer_.get(), used_);
    buffer_ = std::move(grown);
    capacity_ = capacity;
    return buffer_.get() + used_;
}

char* RowWriter::Field(size_t count) {
    char* at = Room(count + 1);
    if (rowStarted_) {
        *at++ = '\t';
        ++used_;
    } else {
        rowStart_ = used_;
    }
    rowStarted_ = true;
    return at;
}

RowWriter& RowWriter::Text(std::string_view text) {
    used_ += WriteShown(Field(text.size()), text);
    return *this;
}

RowWriter& RowWriter::SafeText(std::string_view text) {
    std::memcpy(Field(text.size()), text.data(), text.size());
    used_ += text.size();
    return *this;
}

RowWriter& RowWriter::Name(std::string_view ansi) {
    if (IsPlainAscii(ansi))
        return SafeText(ansi);
    if (IsAscii(ansi))
        return Text(ansi);
    return Text(AnsiToUtf8(std::string(ansi)));
}

RowWriter& RowWriter::Number(uint32_t value) {
    constexpr size_t Digits = 10;
    char* at = Field(Digits);
    used_ += static_cast<size_t>(std::to_chars(at, at + Digits, value).ptr - at);
    return *this;
}

RowWriter& RowWriter::Number(int32_t value) {
    constexpr size_t Digits = 11;
    char* at = Field(Digits);
    used_ += static_cast<size_t>(std::to_chars(at, at + Digits, value).ptr - at);
    return *this;
}

void RowWriter::EndRow(uint64_t times) {
    if (!rowStarted_)
        rowStart_ = used_;
    *Room(1) = '\n';
    ++used_;
    rowStarted_ = false;
    if (times != 1) {
        const std::string row(buffer_.get() + rowStart_, used_ - rowStart_);
        used_ = rowStart_;
        for (uint64_t n = 0; n < times; ++n) {
            std::memcpy(Room(row.size()), row.data(), row.size());
            used_ += row.size();
            if (used_ >= FlushThreshold)
                Flush();
        }
    }
    if (used_ >= FlushThreshold)
        Flush();
}

void RowWriter::Flush() {
    if (used_ > 0)
        std::fwrite(buffer_.get(), 1, used_, stream_);
    used_ = 0;
    std::fflush(stream_);
}

std::string NameText(const std::string& ansi) {
    return IsAscii(ansi) ? ansi : AnsiToUtf8(ansi);
}

std::string ShownName(const std::string& ansi) {
    return Shown(NameText(ansi));
}

nlohmann::json JsonDocument(nlohmann::json fields) {
    fields["version"] = JsonVersion;
    return fields;
}

void WriteJson(const nlohmann::json& document, std::FILE* stream) {
    const std::string text = Dump(document) + "\n";
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

JsonArrayWriter::JsonArrayWriter(nlohmann::json document, const std::string& arrayKey,
                                 std::FILE* stream)
    : stream_(stream) {
    // The document's dump with an empty array, cut where the array stands:
    // the elements go in between, each line indented one level deeper.
    document[arrayKey] = nlohmann::json::array();
    const std::string whole = Dump(document) + "\n";
    const std::string key = Dump(nlohmann::json(arrayKey)) + ": []";
    const size_t at = whole.find(key);
    const size_t lineStart = whole.rfind('\n', at) + 1;
    indent_ = whole.substr(lineStart, at - lineStart) + "  ";
    buffer_ = whole.substr(0, at + key.size() - 1); // up to the "["
    tail_ = whole.substr(at + key.size() - 1);      // from the "]"
}

void JsonArrayWriter::Add(const nlohmann::json& element, uint64_t times) {
    std::string indented = indent_;
    for (char c : Dump(element)) {
        indented += c;
        if (c == '\n')
            indented += indent_;
    }
    for (uint64_t n = 0; n < times; ++n) {
        buffer_ += empty_ ? "\n" : ",\n";
        empty_ = false;
        buffer_ += indented;
        if (buffer_.size() >= FlushThreshold)
            Flush();
    }
}

void JsonArrayWriter::Finish() {
    if (finished_)
        return;
    finished_ = true;
    if (!empty_)
        buffer_ += "\n" + indent_.substr(2);
    buffer_ += tail_;
    Flush();
}

void JsonArrayWriter::Flush() {
    std::fwrite(buffer_.data(), 1, buffer_.size(), stream_);
    std::fflush(stream_);
    buffer_.clear();
}

void Complain(const std::string& message) {
    const std::string line = "shxtool: " + Shown(message) + "\n";
    std::fflush(stdout);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

std::string Counted(uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

} // namespace shx::cli
