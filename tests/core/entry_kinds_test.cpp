/*
 * Tests that the entry kind table decides a stored name the same way for every part of the program
 * that reads it. These parts are the lookup by pointer and by index, the listing's type name, the
 * viewer, the thumbnail, the content check and whether a copy may go to the desktop. A
 * parameterised suite traces each name through all of these at once. Further tests check the
 * table's order against the listing, that each extension finds only its own kind, the icon names
 * of the game's own kinds, and that the archive check reads content only for kinds that carry a
 * check. The PrintTo overloads let gtest show enum values by name in failure messages.
 */
#include "archive/unit_tPFFFile.h"
#include "core/archive_check.h"
#include "core/entry_kinds.h"
#include "core/entry_listing.h"
#include "writers.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <ostream>
#include <set>
#include <string>

namespace shx {

// The keys by name in a failure's message.
void PrintTo(EntryViewer viewer, std::ostream* out) {
    // The array is indexed by the enumerator's integer value, so its order must follow
    // EntryViewer's declaration.
    static const char* const names[] = {"None",         "Sound",      "JpegPicture",
                                        "TargaPicture", "PcxPicture", "SoundCollection"};
    *out << names[static_cast<int>(viewer)];
}

// The same indexing rule applies here: the four names must follow ThumbnailPicture's declaration
// order.
void PrintTo(ThumbnailPicture picture, std::ostream* out) {
    static const char* const names[] = {"None", "Targa", "Pcx", "Jpeg"};
    *out << names[static_cast<int>(picture)];
}

// The eight names are indexed by ContentCheck's integer value in declaration order.
void PrintTo(ContentCheck check, std::ostream* out) {
    static const char* const names[] = {"None", "Wave",    "Targa",           "Pcx",
                                        "Jpeg", "Mission", "SoundCollection", "Terrain"};
    *out << names[static_cast<int>(check)];
}

namespace {

using fixtures::PffWriter;
using fixtures::TempDir;

// What each part of the program makes of a stored name.
struct NameCase {
    // Names the generated test through the lambda at the end of the instantiation, so it must be a
    // valid gtest name of letters, digits and underscores.
    const char* label;
    std::string name;
    const char* typeName; // as the listing shows it
    EntryViewer viewer;
    ThumbnailPicture thumbnail;
    ContentCheck check;
    // The result MayHandToDesktop is expected to give for the name.
    bool toDesktop;
};

// Prints only the label, so a failing case shows by its label and not as raw struct bytes.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.label;
}

class KindOfNameTest : public ::testing::TestWithParam<NameCase> {};

// Runs every classifier on one name and compares each with the row. A change to one path that the
// others do not share therefore fails here.
TEST_P(KindOfNameTest, DecidesEveryPartAlike) {
    const NameCase& c = GetParam();
    const EntryKind* kind = KindOfName(c.name);
    const int index = KindIndexOfName(c.name);
    // A null kind and a negative index must go together, because -1 stands for no kind.
    EXPECT_EQ(kind == nullptr, index < 0);
    if (kind) {
        // The pointer must point into the EntryKinds table at exactly the index returned for the
        // same name.
        EXPECT_EQ(kind, &EntryKinds()[static_cast<size_t>(index)]);
    }
    // The rows expect ListedTypeName(nullptr) to give "File", as for README or the empty name.
    EXPECT_STREQ(ListedTypeName(kind), c.typeName);
    std::string ext, typeName;
    // ClassifyName fills typeName through an out-parameter and must agree with ListedTypeName; ext
    // is not checked here.
    ClassifyName(c.name, ext, typeName);
    EXPECT_EQ(typeName, c.typeName);
    EXPECT_EQ(kind ? kind->Viewer : EntryViewer::None, c.viewer);
    EXPECT_EQ(kind ? kind->Thumbnail : ThumbnailPicture::None, c.thumbnail);
    EXPECT_EQ(kind ? kind->Check : ContentCheck::None, c.check);
    // From the rows: A.WAV.SH finds WAVE in the three characters after the first dot but is
    // refused, since the name ends in .SH. A.wavx finds WAVE but ends in wavx and is refused too.
    // PIC.JPEG has no kind yet is handed over.
    EXPECT_EQ(MayHandToDesktop(c.name), c.toDesktop);
}

using V = EntryViewer;
using T = ThumbnailPicture;
using C = ContentCheck;

// The kind follows at most three characters after the first dot. The
// desktop is handed a copy only when the kind allows it and the name ends in
// one of that kind's extensions, since the desktop reads the last one.
INSTANTIATE_TEST_SUITE_P(
    Names, KindOfNameTest,
    ::testing::Values(
        NameCase{"wave", "BOOM.WAV", "WAVE sound", V::Sound, T::None, C::Wave, true},
        NameCase{"wave_mixed_case", "boom.WaV", "WAVE sound", V::Sound, T::None, C::Wave, true},
        NameCase{"only_an_extension", ".wav", "WAVE sound", V::Sound, T::None, C::Wave, false},
        NameCase{"only_an_extension_upper", ".WAV", "WAVE sound", V::Sound, T::None, C::Wave,
                 false},
        NameCase{"second_dot_names_nothing", "A.B.WAV", "File", V::None, T::None, C::None, false},
        NameCase{"dot_before_the_dot", "..wav", "File", V::None, T::None, C::None, false},
        NameCase{"script_after_a_sound", "A.WAV.SH", "WAVE sound", V::Sound, T::None, C::Wave,
                 false},
        NameCase{"script_after_a_picture", "A.TGA.SH", "TARGA image", V::TargaPicture, T::Targa,
                 C::Targa, false},
        NameCase{"picture_after_a_sound", "A.WAV.TGA", "WAVE sound", V::Sound, T::None, C::Wave,
                 false},
        NameCase{"same_extension_twice", "A.WAV.WAV", "WAVE sound", V::Sound, T::None, C::Wave,
                 true},
        NameCase{"longer_than_three", "A.wavx", "WAVE sound", V::Sound, T::None, C::Wave, false},
        NameCase{"targa", "PIC.TGA", "TARGA image", V::TargaPicture, T::Targa, C::Targa, true},
        NameCase{"targa_cut_from_four", "X.tgab", "TARGA image", V::TargaPicture, T::Targa,
                 C::Targa, false},
        NameCase{"pcx", "PIC.PCX", "PCX image", V::PcxPicture, T::Pcx, C::Pcx, true},
        NameCase{"jpeg", "PIC.JPG", "JPG image", V::JpegPicture, T::Jpeg, C::Jpeg, true},
        NameCase{"jpeg_spelt_long", "PIC.JPEG", "File", V::None, T::None, C::None, true},
        NameCase{"jpeg_spelt_jpe", "PIC.JPE", "File", V::None, T::None, C::None, true},
        NameCase{"tiff", "PIC.TIF", "TIFF image", V::None, T::None, C::None, true},
        NameCase{"tiff_spelt_long", "PIC.TIFF", "TIFF image", V::None, T::None, C::None, true},
        NameCase{"sound_collection", "M1.PWF", "Mission Sound collection", V::SoundCollection,
                 T::None, C::SoundCollection, true},
        NameCase{"sound_text_collection", "M1.dbf", "Mission Sound text collection", V::None,
                 T::None, C::None, true},
        NameCase{"mission_binary", "M1.BMS", "Mission (binary)", V::None, T::None, C::Mission,
                 true},
        NameCase{"mission_source", "M1.MIS", "Mission (source)", V::None, T::None, C::None, true},
        NameCase{"terrain", "HILLS.TRN", "Terrain file", V::None, T::None, C::Terrain, true},
        NameCase{"game_binary", "GAME.BIN", "Game binary", V::None, T::None, C::None, false},
        NameCase{"object", "TANK.3DI", "3D Object", V::None, T::None, C::None, true},
        NameCase{"definitions", "UNITS.DEF", "Definitions file", V::None, T::None, C::None, true},
        NameCase{"animation", "TANK.anm", "3D Object animation file", V::None, T::None, C::None,
                 true},
        NameCase{"text", "NOTES.TXT", "File", V::None, T::None, C::None, true},
        NameCase{"png", "PIC.PNG", "File", V::None, T::None, C::None, true},
        NameCase{"bmp", "PIC.bmp", "File", V::None, T::None, C::None, true},
        NameCase{"gif", "PIC.GIF", "File", V::None, T::None, C::None, true},
        NameCase{"script", "RUN.SH", "File", V::None, T::None, C::None, false},
        NameCase{"launcher", "GAME.DESKTOP", "File", V::None, T::None, C::None, false},
        NameCase{"program", "TOOL.EXE", "File", V::None, T::None, C::None, false},
        NameCase{"no_dot", "README", "File", V::None, T::None, C::None, false},
        NameCase{"dot_at_end", "X.", "File", V::None, T::None, C::None, false},
        NameCase{"two_dots", "..", "File", V::None, T::None, C::None, false},
        NameCase{"empty", "", "File", V::None, T::None, C::None, false}),
    [](const auto& info) { return std::string(info.param.label); });

// The listing's types, in the order it lists them (the Filetypes table).
TEST(EntryKindsTest, ListedKindsComeFirstInTheListingsOrder) {
    // Each pair holds a kind's first extension and its type name. EntryKinds must list these
    // fourteen kinds first, in this order.
    const std::pair<const char*, const char*> listed[] = {
        {"jpg", "JPG image"},
        {"trn", "Terrain file"},
        {"pcx", "PCX image"},
        {"tif", "TIFF image"},
        {"tga", "TARGA image"},
        {"wav", "WAVE sound"},
        {"pwf", "Mission Sound collection"},
        {"dbf", "Mission Sound text collection"},
        {"bms", "Mission (binary)"},
        {"mis", "Mission (source)"},
        {"bin", "Game binary"},
        {"3di", "3D Object"},
        {"def", "Definitions file"},
        {"anm", "3D Object animation file"},
    };
    const auto& kinds = EntryKinds();
    // ASSERT stops the test here, so the index loop below never reads past a shorter table.
    ASSERT_GE(kinds.size(), std::size(listed));
    for (size_t i = 0; i < std::size(listed); ++i) {
        EXPECT_EQ(kinds[i].Extensions.front(), listed[i].first) << i;
        EXPECT_STREQ(kinds[i].TypeName, listed[i].second) << i;
    }
    // Every kind after the fourteen listed ones must have a null TypeName.
    for (size_t i = std::size(listed); i < kinds.size(); ++i)
        EXPECT_EQ(kinds[i].TypeName, nullptr) << kinds[i].Extensions.front();
}

// Each kind's extension, in either case and with more after it, finds its
// own kind; one that differs from it in one place finds none.
TEST(EntryKindsTest, EveryExtensionFindsItsOwnKindAndNoNeighbour) {
    const auto& kinds = EntryKinds();
    for (size_t i = 0; i < kinds.size(); ++i) {
        const std::string ext(kinds[i].Extensions.front());
        SCOPED_TRACE(ext);
        // An extension longer than three characters could never match, since only three characters
        // after the dot are read. ASSERT stops the whole test at the first such kind.
        ASSERT_LE(ext.size(), 3u);
        std::string upper = ext;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The upper-case spelling must find the same kind, so the lookup ignores case.
        EXPECT_EQ(KindIndexOfName("NAME." + upper), static_cast<int>(i));
        // A trailing character is ignored because reading stops after three, so n.wavx still finds
        // wav.
        EXPECT_EQ(KindIndexOfName("n." + ext + "x"), static_cast<int>(i));
        for (size_t at = 0; at < ext.size(); ++at) {
            std::string near = ext;
            near[at] = '_';
            // Changing any one character must find nothing; for wav, NAME._av, NAME.w_v and
            // NAME.wa_ all give -1.
            EXPECT_EQ(KindIndexOfName("NAME." + near), -1) << near;
        }
        // A two-character start such as NAME.wa must not match, so the whole extension is
        // compared.
        EXPECT_EQ(KindIndexOfName("NAME." + ext.substr(0, 2)), -1);
    }
}

TEST(EntryKindsTest, NoExtensionNamesTwoKinds) {
    std::set<std::string_view> seen;
    // Walks every extension of every kind, not only the first, so that no name can resolve to two
    // kinds.
    for (const EntryKind& kind : EntryKinds())
        for (const std::string_view ext : kind.Extensions)
            EXPECT_TRUE(seen.insert(ext).second) << ext;
}

// The game's own kinds, which no MIME database knows, name the generic
// icons of what they hold; the others take the MIME database's.
TEST(EntryKindsTest, GameKindsNameTheIconsOfWhatTheyHold) {
    struct Icons {
        const char* name;
        const char* first;
        const char* second; // both null: the MIME database's
    };
    // The game's kinds give two icon names each. Kinds the MIME database already knows must leave
    // both names null.
    const Icons cases[] = {
        {"X.TRN", "application-x-generic", "x-office-document"},
        {"X.PWF", "audio-x-generic", "audio-x-generic"},
        {"X.DBF", "text-x-generic", "text-x-generic"},
        {"X.BMS", "x-office-document", "application-x-generic"},
        {"X.MIS", "text-x-script", "text-x-generic"},
        {"X.BIN", "application-x-generic", "x-office-document"},
        {"X.3DI", "application-x-generic", "x-office-document"},
        {"X.DEF", "text-x-generic", "text-x-generic"},
        {"X.ANM", "video-x-generic", "application-x-generic"},
        {"X.JPG", nullptr, nullptr},
        {"X.PCX", nullptr, nullptr},
        {"X.TIF", nullptr, nullptr},
        {"X.TGA", nullptr, nullptr},
        {"X.WAV", nullptr, nullptr},
        {"X.TXT", nullptr, nullptr},
    };
    for (const Icons& c : cases) {
        SCOPED_TRACE(c.name);
        const EntryKind* kind = KindOfName(c.name);
        // Every name here must resolve to a kind, X.TXT included. NOTES.TXT lists as File in the
        // name cases, so txt is one of the kinds past the listed ones.
        ASSERT_NE(kind, nullptr);
        // Treats two nulls as equal and keeps null pointers away from strcmp.
        const auto same = [](const char* a, const char* b) {
            return a == b || (a && b && std::strcmp(a, b) == 0);
        };
        EXPECT_TRUE(same(kind->IconNames[0], c.first)) << kind->IconNames[0];
        EXPECT_TRUE(same(kind->IconNames[1], c.second)) << kind->IconNames[1];
    }
}

// The archive check reads an entry's content by its kind: a name of no kind,
// or of a kind without a check, is not read at all.
TEST(EntryKindsTest, TheArchiveCheckReadsEachEntryAsItsKindSays) {
    struct Entry {
        const char* name;
        bool checked;
    };
    // Each entry gets forty bytes of 0x01. Kinds with a check are expected to report that content.
    // Kinds without a check (A.TIF, A.DBF) and names of no kind (A.B.WAV, README) must report
    // nothing. X.TGAB counts as Targa because only TGA after the dot is read.
    const Entry entries[] = {
        {"A.WAV", true},  {".WAV", true},   {"X.TGAB", true}, {"A.TGA", true},   {"A.PCX", true},
        {"A.JPG", true},  {"A.BMS", true},  {"A.PWF", true},  {"A.TRN", true},   {"A.B.WAV", false},
        {"A.TIF", false}, {"A.TXT", false}, {"A.DBF", false}, {"README", false},
    };
    TempDir dir;
    PffWriter writer;
    for (const Entry& entry : entries)
        writer.Add(entry.name, std::string(40, '\x01'));
    writer.WriteTo(dir.Path() / "A.PFF");
    tPFFFile archive;
    archive.Open(dir.File("A.PFF"));
    ASSERT_TRUE(archive.IsOpen());
    std::set<std::string> unreadable;
    for (const ArchiveFinding& finding : CheckArchive(archive))
        if (finding.Kind == FindingKind::ContentUnreadable ||
            finding.Kind == FindingKind::ColourMapMissing)
            unreadable.insert(finding.Name);
    for (const Entry& entry : entries)
        EXPECT_EQ(unreadable.count(entry.name) == 1, entry.checked) << entry.name;
}

} // namespace
} // namespace shx
