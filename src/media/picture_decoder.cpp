#include "media/picture_decoder.h"

#include "media/sdl_thread_storage.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace shx {

namespace {

// --- where the bytes come from ---

// Random access to the picture's bytes through a window, so that decoders
// reading a byte at a time do not become one stream transfer a byte.
class ByteSource {
public:
    using ReadFunction = std::function<size_t(int64_t position, uint8_t* to, size_t count)>;

    ByteSource(ReadFunction read, int64_t size, size_t windowSize)
        : read_(std::move(read)), size_(size), window_(windowSize) {}

    int64_t Size() const { return size_; }

    // Up to count bytes from position on; fewer only at the end.
    size_t ReadAt(int64_t position, uint8_t* to, size_t count) {
        if (position < 0 || position >= size_)
            return 0;
        count = static_cast<size_t>(std::min<int64_t>(count, size_ - position));
        size_t done = 0;
        while (done < count) {
            const int64_t at = position + static_cast<int64_t>(done);
            if (at >= windowStart_ && at < windowStart_ + static_cast<int64_t>(windowLength_)) {
                const size_t offset = static_cast<size_t>(at - windowStart_);
                const size_t n = std::min(count - done, windowLength_ - offset);
                std::memcpy(to + done, window_.data() + offset, n);
                done += n;
            } else if (count - done >= window_.size()) {
                // Large reads go straight to their destination.
                const size_t n = read_(at, to + done, count - done);
                if (n == 0)
                    break;
                done += n;
            } else if (!Fill(at)) {
                break;
            }
        }
        return done;
    }

    // The byte at position, or -1 past the end.
    int At(int64_t position) {
        uint8_t byte = 0;
        return ReadAt(position, &byte, 1) == 1 ? byte : -1;
    }

private:
    bool Fill(int64_t position) {
        windowStart_ = position;
        windowLength_ = read_(position, window_.data(), window_.size());
        return windowLength_ > 0;
    }

    ReadFunction read_;
    int64_t size_;
    std::vector<uint8_t> window_;
    int64_t windowStart_ = 0;
    size_t windowLength_ = 0;
};

ByteSource MemorySource(const uint8_t* data, size_t size) {
    return ByteSource(
        [=](int64_t position, uint8_t* to, size_t count) {
            const size_t n = std::min(count, size - static_cast<size_t>(position));
            std::memcpy(to, data + position, n);
            return n;
        },
        static_cast<int64_t>(size), 4096);
}

// The stream's bytes from its position at the start to its end.
ByteSource StreamSource(TStream& stream) {
    constexpr size_t windowSize = 256 * 1024;
    const int64_t base = stream.Position();
    const int64_t size = std::max<int64_t>(stream.Size() - base, 0);
    return ByteSource(
        [&stream, base](int64_t position, uint8_t* to, size_t count) {
            const auto n = static_cast<int32_t>(std::min<size_t>(count, INT32_MAX));
            return static_cast<size_t>(std::max(stream.ReadAt(base + position, to, n), 0));
        },
        size, windowSize);
}

// SDL's view of a byte source, read-only. It notes when the decoder asked
// for bytes that the source does not hold.
struct SourceReader {
    ByteSource* source;
    int64_t position = 0;
    bool shortRead = false;   // a read got fewer bytes than it asked for
    bool readPastEnd = false; // a read got nothing: the bytes had run out before it
};

SourceReader* ReaderOf(SDL_RWops* ops) {
    return static_cast<SourceReader*>(ops->hidden.unknown.data1);
}

Sint64 SDLCALL SourceSize(SDL_RWops* ops) {
    return ReaderOf(ops)->source->Size();
}

Sint64 SDLCALL SourceSeek(SDL_RWops* ops, Sint64 offset, int whence) {
    SourceReader* reader = ReaderOf(ops);
    const Sint64 origin = whence == RW_SEEK_SET   ? 0
                          : whence == RW_SEEK_CUR ? reader->position
                                                  : reader->source->Size();
    if (origin + offset < 0)
        return SDL_SetError("Seek before the start of the picture");
    reader->position = origin + offset;
    return reader->position;
}

size_t SDLCALL SourceRead(SDL_RWops* ops, void* to, size_t size, size_t count) {
    if (size == 0 || count == 0)
        return 0;
    SourceReader* reader = ReaderOf(ops);
    const size_t wanted = size * count;
    const size_t got = reader->source->ReadAt(reader->position, static_cast<uint8_t*>(to), wanted);
    reader->position += static_cast<Sint64>(got);
    if (got < wanted) {
        reader->shortRead = true;
        reader->readPastEnd = reader->readPastEnd || got == 0;
    }
    return got / size;
}

size_t SDLCALL SourceWrite(SDL_RWops*, const void*, size_t, size_t) {
    SDL_SetError("The picture is read-only");
    return 0;
}

int SDLCALL SourceClose(SDL_RWops* ops) {
    SDL_FreeRW(ops);
    return 0;
}

// --- the header ---

// The header reading's view of a byte source.
class SourceBytes final : public MediaBytes {
public:
    explicit SourceBytes(ByteSource& source) : source_(source) {}
    uint64_t Size() const override { return static_cast<uint64_t>(source_.Size()); }
    bool Read(uint64_t position, void* to, size_t count) const override {
        if (position > Size() || count > Size() - position)
            return false;
        return source_.ReadAt(static_cast<int64_t>(position), static_cast<uint8_t*>(to), count) ==
               count;
    }

private:
    ByteSource& source_;
};

// The decoder reads a PCX line length as a signed 16-bit number and sizes its
// line buffer by it: a negative length would ask for an impossible buffer.
// It takes each line's pixels from that buffer, and would read past the end
// of one too short for them.
void CheckPcxLineLength(const MediaBytes& header) {
    const std::optional<PcxLine> line = ReadPcxLine(header);
    if (!line)
        return;
    if (line->Length < 0)
        throw EInvalidGraphic("Cannot decode the PCX picture: its line length of " +
                              std::to_string(line->Length) + " bytes is impossible");
    if (line->Length < line->Needed)
        throw EInvalidGraphic("Cannot decode the PCX picture: its line length of " +
                              std::to_string(line->Length) + " bytes is too short for its " +
                              std::to_string(line->Needed) + " bytes of pixels");
}

// --- decoding ---

[[noreturn]] void RaiseDecoderError(PictureFormat format, const std::string& reason) {
    throw EInvalidGraphic(std::string("Cannot decode the ") + PictureFormatName(format) +
                          " picture: " + (reason.empty() ? "unknown error" : reason));
}

void LoadJpegSupportOnce() {
    static std::once_flag once;
    std::call_once(once, [] { IMG_Init(IMG_INIT_JPG); });
}

// Each format has its own loader: the window's picture object knows its
// format, and a picture of another format is not one it can read.
SDL_Surface* RunDecoder(SDL_RWops* source, PictureFormat format) {
    switch (format) {
    case PictureFormat::Targa:
        return IMG_LoadTGA_RW(source);
    case PictureFormat::Pcx:
        return IMG_LoadPCX_RW(source);
    case PictureFormat::Jpeg:
        LoadJpegSupportOnce();
        return IMG_LoadJPG_RW(source);
    }
    return nullptr;
}

std::optional<QImage::Format> SharedImageFormat(Uint32 pixelFormat) {
    switch (pixelFormat) {
    case SDL_PIXELFORMAT_RGB24:
        return QImage::Format_RGB888;
    case SDL_PIXELFORMAT_BGR24:
        return QImage::Format_BGR888;
    case SDL_PIXELFORMAT_ARGB8888:
        return QImage::Format_ARGB32;
    case SDL_PIXELFORMAT_RGB888: // SDL's name for 32-bit XRGB
        return QImage::Format_RGB32;
    case SDL_PIXELFORMAT_INDEX8:
        return QImage::Format_Indexed8;
    default:
        return std::nullopt;
    }
}

// Every index of an 8-bit picture maps to a colour, even past a short palette.
QList<QRgb> ColourTable(const SDL_Palette* palette) {
    QList<QRgb> table(256, qRgb(0, 0, 0));
    const int count = palette ? std::min(palette->ncolors, 256) : 0;
    for (int i = 0; i < count; ++i) {
        const SDL_Color& c = palette->colors[i];
        table[i] = qRgb(c.r, c.g, c.b);
    }
    return table;
}

void FreeSurface(void* surface) {
    SDL_FreeSurface(static_cast<SDL_Surface*>(surface));
}

// The image takes over the surface and frees it with its last copy.
QImage AdoptSurface(SDL_Surface* surface, PictureFormat pictureFormat) {
    std::optional<QImage::Format> format = SharedImageFormat(surface->format->format);
    if (!format) {
        SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(surface);
        if (!converted)
            throw EInvalidGraphic(std::string("Cannot convert the picture: ") + SDL_GetError());
        surface = converted;
        format = QImage::Format_ARGB32;
    }
    QImage image(static_cast<uchar*>(surface->pixels), surface->w, surface->h, surface->pitch,
                 *format, FreeSurface, surface);
    // A surface whose layout no picture can take is an undecodable picture, not
    // an empty one; the image did not take it over, so it is freed here.
    if (image.isNull()) {
        SDL_FreeSurface(surface);
        RaiseDecoderError(pictureFormat, "the decoded pixels have no usable layout");
    }
    if (*format == QImage::Format_Indexed8)
        image.setColorTable(ColourTable(surface->format->palette));
    return image;
}

SDL_RWops* ReaderOver(SourceReader& reader) {
    SDL_RWops* ops = SDL_AllocRW();
    if (!ops)
        throw EOutOfMemory();
    ops->type = SDL_RWOPS_UNKNOWN;
    ops->hidden.unknown.data1 = &reader;
    ops->size = SourceSize;
    ops->seek = SourceSeek;
    ops->read = SourceRead;
    ops->write = SourceWrite;
    ops->close = SourceClose;
    return ops;
}

// Checks the declared size, then lets the decoder read from ops, which it closes.
QImage Decode(ByteSource& source, SDL_RWops* ops, PictureFormat format) {
    try {
        const SourceBytes header(source);
        if (const std::optional<PictureDimensions> declared = ReadPictureSize(header, format))
            CheckPictureSize(*declared, format);
        if (format == PictureFormat::Pcx)
            CheckPcxLineLength(header);
    } catch (...) {
        SDL_RWclose(ops);
        throw;
    }
    SDL_ClearError();
    SDL_Surface* surface = RunDecoder(ops, format);
    SDL_RWclose(ops);
    if (!surface)
        RaiseDecoderError(format, SDL_GetError());
    return AdoptSurface(surface, format);
}

} // namespace

const char* PictureFormatName(PictureFormat format) {
    switch (format) {
    case PictureFormat::Targa:
        return "TGA";
    case PictureFormat::Pcx:
        return "PCX";
    case PictureFormat::Jpeg:
        return "JPEG";
    }
    return "unknown";
}

void CheckPictureSize(const PictureDimensions& size, PictureFormat format) {
    const std::string picture = std::string(PictureFormatName(format)) + " picture of " +
                                std::to_string(size.Width) + " by " + std::to_string(size.Height) +
                                " pixels";
    if (size.Width <= 0 || size.Height <= 0)
        throw EInvalidGraphic("Cannot show a " + picture + ": it has no pixels");
    if (int64_t{size.Width} * size.Height > MaxPicturePixels)
        throw EInvalidGraphic("Cannot show a " + picture +
                              ": pictures of more than 64 megapixels are refused");
}

std::optional<PictureDimensions> ReadPictureSize(const uint8_t* data, size_t size,
                                                 PictureFormat format) {
    return ReadPictureSize(MemoryMediaBytes(data, size), format);
}

QImage DecodePicture(const uint8_t* data, size_t size, PictureFormat format) {
    // Pictures are decoded on worker threads too.
    const SdlThreadStorageRelease releaseAtReturn;
    if (size > static_cast<size_t>(INT32_MAX))
        RaiseDecoderError(format, "it is larger than 2 GB");
    if (size == 0)
        RaiseDecoderError(format, "there are no bytes");
    ByteSource header = MemorySource(data, size);
    SDL_RWops* ops = SDL_RWFromConstMem(data, static_cast<int>(size));
    if (!ops)
        RaiseDecoderError(format, SDL_GetError());
    return Decode(header, ops, format);
}

namespace {

// The TGA and PCX decoders ask for exactly the bytes they need, so any short
// read means the data ended early. The JPEG decoder reads in blocks and gets
// a short one at the end of every picture; it ran out only if it asked again.
bool RanOut(const SourceReader& reader, PictureFormat format) {
    return format == PictureFormat::Jpeg ? reader.readPastEnd : reader.shortRead;
}

} // namespace

DecodedPicture DecodeCheckedPicture(TStream& stream, PictureFormat format) {
    // Pictures are decoded on worker threads too.
    const SdlThreadStorageRelease releaseAtReturn;
    std::optional<ByteSource> source;
    if (auto* memory = dynamic_cast<TMemoryStream*>(&stream)) {
        const std::string& bytes = memory->Bytes();
        const auto start = static_cast<size_t>(
            std::clamp<int64_t>(memory->Position(), 0, static_cast<int64_t>(bytes.size())));
        source.emplace(MemorySource(reinterpret_cast<const uint8_t*>(bytes.data()) + start,
                                    bytes.size() - start));
    } else {
        source.emplace(StreamSource(stream));
    }
    if (source->Size() == 0)
        RaiseDecoderError(format, "there are no bytes");
    SourceReader reader{&*source};
    DecodedPicture decoded;
    decoded.Image = Decode(*source, ReaderOver(reader), format);
    decoded.Complete = !RanOut(reader, format);
    return decoded;
}

QImage DecodePicture(TStream& stream, PictureFormat format) {
    // Pictures are decoded on worker threads too.
    const SdlThreadStorageRelease releaseAtReturn;
    // Bytes already in memory are read where they are.
    if (auto* memory = dynamic_cast<TMemoryStream*>(&stream)) {
        const std::string& bytes = memory->Bytes();
        const auto start = static_cast<size_t>(
            std::clamp<int64_t>(memory->Position(), 0, static_cast<int64_t>(bytes.size())));
        return DecodePicture(reinterpret_cast<const uint8_t*>(bytes.data()) + start,
                             bytes.size() - start, format);
    }
    ByteSource source = StreamSource(stream);
    if (source.Size() == 0)
        RaiseDecoderError(format, "there are no bytes");
    SourceReader reader{&source};
    return Decode(source, ReaderOver(reader), format);
}

} // namespace shx
