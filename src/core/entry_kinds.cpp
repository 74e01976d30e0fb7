#include "core/entry_kinds.h"

#include "platform/bytes.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace shx {

namespace {

constexpr size_t MaxExtLength = 3;

// An extension of up to three bytes as one number, for a quick table lookup.
uint32_t ExtKey(std::string_view ext) {
    uint32_t key = static_cast<uint32_t>(ext.size()) << 24;
    for (size_t i = 0; i < ext.size(); ++i)
        key |= uint32_t{static_cast<unsigned char>(LowerAscii(ext[i]))} << (8 * i);
    return key;
}

// The first slot to try for a key in a table of count slots (a power of two).
size_t SlotOf(uint32_t key, size_t count) {
    return static_cast<size_t>((key * 0x9E3779B1u) >> 16) & (count - 1);
}

using V = EntryViewer;
using T = ThumbnailPicture;
using C = ContentCheck;
constexpr bool Desktop = true, NotDesktop = false;

} // namespace

const std::vector<EntryKind>& EntryKinds() {
    // clang-format off
    static const std::vector<EntryKind> kinds = {
        // Extensions, listing text, viewer, thumbnail, icons, desktop, check.
        {{"jpg"}, "JPG image", V::JpegPicture, T::Jpeg, {}, Desktop, C::Jpeg},
        {{"trn"}, "Terrain file", V::None, T::None,
         {"application-x-generic", "x-office-document"}, Desktop, C::Terrain},
        {{"pcx"}, "PCX image", V::PcxPicture, T::Pcx, {}, Desktop, C::Pcx},
        {{"tif", "tiff"}, "TIFF image", V::None, T::None, {}, Desktop, C::None},
        {{"tga"}, "TARGA image", V::TargaPicture, T::Targa, {}, Desktop, C::Targa},
        {{"wav"}, "WAVE sound", V::Sound, T::None, {}, Desktop, C::Wave},
        {{"pwf"}, "Mission Sound collection", V::SoundCollection, T::None,
         {"audio-x-generic", "audio-x-generic"}, Desktop, C::SoundCollection},
        {{"dbf"}, "Mission Sound text collection", V::None, T::None,
         {"text-x-generic", "text-x-generic"}, Desktop, C::None},
        {{"bms"}, "Mission (binary)", V::None, T::None,
         {"x-office-document", "application-x-generic"}, Desktop, C::Mission},
        {{"mis"}, "Mission (source)", V::None, T::None,
         {"text-x-script", "text-x-generic"}, Desktop, C::None},
        {{"bin"}, "Game binary", V::None, T::None,
         {"application-x-generic", "x-office-document"}, NotDesktop, C::None},
        {{"3di"}, "3D Object", V::None, T::None,
         {"application-x-generic", "x-office-document"}, Desktop, C::None},
        {{"def"}, "Definitions file", V::None, T::None,
         {"text-x-generic", "text-x-generic"}, Desktop, C::None},
        {{"anm"}, "3D Object animation file", V::None, T::None,
         {"video-x-generic", "application-x-generic"}, Desktop, C::None},
        // Data the game does not use, listed as "File", that the desktop may
        // open; a JPEG picture spelt long is found by the first three letters.
        {{"jpe", "jpeg"}, nullptr, V::None, T::None, {}, Desktop, C::None},
        {{"bmp"}, nullptr, V::None, T::None, {}, Desktop, C::None},
        {{"png"}, nullptr, V::None, T::None, {}, Desktop, C::None},
        {{"gif"}, nullptr, V::None, T::None, {}, Desktop, C::None},
        {{"txt"}, nullptr, V::None, T::None, {}, Desktop, C::None},
    };
    // clang-format on
    return kinds;
}

std::string_view KindExtension(std::string_view name) {
    // Names are short: a plain scan beats a library search call here.
    size_t dot = 0;
    while (dot < name.size() && name[dot] != '.')
        ++dot;
    return dot == name.size() ? std::string_view() : name.substr(dot + 1, MaxExtLength);
}

int KindIndexOfName(std::string_view name) {
    // The extension keys in an open-addressed table: a list fill classifies
    // every entry, and a scan of the kinds mispredicts on most of them.
    struct Slot {
        uint32_t Key = 0; // 0: free (a key holds its length in the top byte)
        int Kind = -1;
    };
    constexpr size_t SlotCount = 64;
    static const std::array<Slot, SlotCount> slots = [] {
        std::array<Slot, SlotCount> made{};
        const std::vector<EntryKind>& kinds = EntryKinds();
        for (size_t i = 0; i < kinds.size(); ++i) {
            const uint32_t key = ExtKey(kinds[i].Extensions.front());
            size_t at = SlotOf(key, SlotCount);
            while (made[at].Key != 0)
                at = (at + 1) % SlotCount;
            made[at] = {key, static_cast<int>(i)};
        }
        return made;
    }();
    const std::string_view ext = KindExtension(name);
    if (ext.empty())
        return -1;
    const uint32_t key = ExtKey(ext);
    for (size_t at = SlotOf(key, SlotCount); slots[at].Key != 0; at = (at + 1) % SlotCount)
        if (slots[at].Key == key)
            return slots[at].Kind;
    return -1;
}

const EntryKind* KindOfName(std::string_view name) {
    const int kind = KindIndexOfName(name);
    return kind < 0 ? nullptr : &EntryKinds()[static_cast<size_t>(kind)];
}

const char* ListedTypeName(const EntryKind* kind) {
    return kind && kind->TypeName ? kind->TypeName : "File";
}

bool MayHandToDesktop(std::string_view storedName) {
    if (storedName.empty() || storedName.front() == '.')
        return false;
    const EntryKind* kind = KindOfName(storedName);
    if (!kind || !kind->ToDesktop)
        return false;
    const std::string last = LowerAscii(std::string(storedName.substr(storedName.rfind('.') + 1)));
    return std::find(kind->Extensions.begin(), kind->Extensions.end(), last) !=
           kind->Extensions.end();
}

} // namespace shx
