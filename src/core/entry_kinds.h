// What an entry holds, told by its stored name: one table of the kinds of
// entry, and for each what every part of the program does with it (the
// listing's type text, the viewer that opens it, its thumbnail, its icon,
// whether the desktop may be handed a copy, and which content check reads
// it).
//
// A name's kind follows its extension: at most three characters after the
// first ".", ASCII case ignored. So "A.B.WAV" is of no kind ("b" names
// none), "X.tgab" is a TARGA picture, and ".wav" is a WAVE sound.
#pragma once

#include <string_view>
#include <vector>

namespace shx {

// The viewer of this program that opens an entry of the kind.
enum class EntryViewer { None, Sound, JpegPicture, TargaPicture, PcxPicture, SoundCollection };

// The picture format a kind's rows are decoded in for their thumbnails.
enum class ThumbnailPicture { None, Targa, Pcx, Jpeg };

// Which of the archive check's per-format checks reads an entry's content.
enum class ContentCheck { None, Wave, Targa, Pcx, Jpeg, Mission, SoundCollection, Terrain };

struct EntryKind {
    // The first is the one a name's kind is found by (at most three
    // characters); any other is a longer spelling a file of the kind may
    // end in on the desktop ("tiff").
    std::vector<std::string_view> Extensions;
    // The listing's type text; null for a kind that the listing shows as
    // "File" (a data type the game does not use, known only to the desktop).
    const char* TypeName;
    EntryViewer Viewer;
    ThumbnailPicture Thumbnail;
    // The icon theme's names for the kind, tried in turn; null for a kind
    // whose icon the desktop's MIME database finds by its extension.
    const char* IconNames[2];
    // Whether a copy may be handed to the desktop's own program for it:
    // pictures, sounds, text and the game's data files, never anything the
    // desktop could run.
    bool ToDesktop;
    ContentCheck Check;
};

// Every kind: first those the listing names, in the order it lists them
// (the browser's Filetypes table), then those it shows as "File".
const std::vector<EntryKind>& EntryKinds();

// The part of a stored name its kind is found by: at most three characters
// after the first ".", as stored; empty for a name without one.
std::string_view KindExtension(std::string_view name);

// The index in EntryKinds() of a stored name's kind, or -1 for none.
int KindIndexOfName(std::string_view name);
// A stored name's kind; null for none.
const EntryKind* KindOfName(std::string_view name);

// The listing's type text of a kind: "File" for none and for a kind the
// listing does not name.
const char* ListedTypeName(const EntryKind* kind);

// Whether a copy of an entry of this stored name may be handed to the
// desktop. Its kind must allow it, and since the desktop picks its program
// by the name's last extension, that must be one of the same kind's; a name
// that is only an extension (".wav") names nothing to open and is refused.
bool MayHandToDesktop(std::string_view storedName);

} // namespace shx
