/*
 * Tests for the terrain descriptor and for the collection that finds descriptors in an archive.
 * TTRNfile::Parse reads text from a stream's position up to a NUL or the end, splits it into Lines
 * at CR, LF or CR LF, and fills the field whose key starts each line, a later line winning.
 * TTRNcollection::Scan needs MainArchive and an open TerrainArchive; it parses each ".TRN" entry
 * of the terrain archive into Items in table order and replaces what an earlier scan found. The
 * fixture writes archives into a temporary directory, and one test builds an archive by hand to
 * check that each descriptor reads only its own entry.
 */
#include "archive/unit_tPFFFile.h"
#include "format_writers.h"
#include "formats/unit_trnfile.h"
#include "writers.h"

#include <gtest/gtest.h>

using namespace shx;
using namespace shx::fixtures;

namespace {

// Parses from a fresh stream at position 0, so each case sees its text alone.
TTRNfile Parsed(const std::string& text) {
    TMemoryStream stream(text);
    TTRNfile descriptor;
    descriptor.Parse(stream);
    return descriptor;
}

using Lines = std::vector<std::string>;

} // namespace

TEST(TerrainDescriptor, LineGivesKeyBeforeTheFirstBlankAndValueWithoutLeadingBlanks) {
    struct Case {
        const char* what;
        std::string text;
        std::string terrainName;
    };
    const Case cases[] = {
        {"key case folded, value kept", "Terrain_Name  Black Rock Pass ", "Black Rock Pass "},
        {"key alone changes nothing", "terrain_name First\nterrain_name", "First"},
        {"key and one blank stores empty", "terrain_name First\nterrain_name ", ""},
        {"tab is no separator", "terrain_name First\nterrain_name\tBigSky", "First"},
        {"tab joins the key", "terrain_name First\nterrain_name\tBig Sky", "First"},
        {"tab after the blank is kept", "terrain_name \t Sky", "\t Sky"},
        {"leading blank: empty key", " terrain_name Indented", ""},
        {"quotes kept", "TERRAIN_NAME \"Pass\"", "\"Pass\""},
        {"last line wins", "terrain_name One\r\nterrain_name Two", "Two"},
        {"longer key is another key", "terrain_names Wrong\nterrain_name_ Wrong", ""},
        {"shorter key is another key", "terrain_nam Wrong", ""},
        {"non-ASCII key not folded", "TERRAIN_NAM\xC9 Wrong", ""},
        {"no comment syntax", "# terrain_name Commented", ""},
        {"blank inside a key ends it", "terrain name Wrong", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TTRNfile descriptor = Parsed(c.text);
        EXPECT_EQ(descriptor.TerrainName, c.terrainName);
        // No key sets TerrainFile; it stays empty when Parse alone is used.
        EXPECT_EQ(descriptor.TerrainFile, "");
    }
}

// Keys compare case-blind, so "Color_Map" overwrites the earlier "color_map" line.
TEST(TerrainDescriptor, TwoColorMapLinesKeepTheSecond) {
    const TTRNfile descriptor = Parsed(
        TrnText({{"color_map", "rock01"}, {"terrain_name", "Rock"}, {"Color_Map", "rock02"}}));
    EXPECT_EQ(descriptor.ColorMap, "rock02");
    EXPECT_EQ(descriptor.TerrainName, "Rock");
}

TEST(TerrainDescriptor, EachKeyFillsItsOwnField) {
    using Member = std::string TTRNfile::*;
    const std::vector<std::pair<std::string, Member>> keys = {
        {"terrain_name", &TTRNfile::TerrainName},
        {"terrain_creator", &TTRNfile::TerrainCreator},
        {"color_map", &TTRNfile::ColorMap},
        {"elev_map", &TTRNfile::ElevMap},
        {"detail_map", &TTRNfile::DetailMap},
        {"detail_color", &TTRNfile::DetailColor},
        {"detail_elev", &TTRNfile::DetailElev},
        {"char_data", &TTRNfile::CharData},
        {"sky_map", &TTRNfile::SkyMap},
        {"sky_palette", &TTRNfile::SkyPalette},
        {"sky_height", &TTRNfile::SkyHeight},
        {"horizon", &TTRNfile::Horizon},
        {"water_map", &TTRNfile::WaterMap},
        {"water_height", &TTRNfile::WaterHeight},
        {"filter", &TTRNfile::Filter},
        {"gamma", &TTRNfile::Gamma},
        {"saturation", &TTRNfile::Saturation},
        {"sun_slope", &TTRNfile::SunSlope},
    };
    // All keys at once, each with its own value, in reverse order.
    std::vector<std::pair<std::string, std::string>> lines;
    // Reverse order shows fields are chosen by key, not by their place in the text.
    for (auto it = keys.rbegin(); it != keys.rend(); ++it)
        lines.push_back({it->first, "value of " + it->first});
    const TTRNfile all = Parsed(TrnText(lines));
    for (const auto& [key, member] : keys) {
        SCOPED_TRACE(key);
        EXPECT_EQ(all.*member, "value of " + key);
        // One key alone leaves every other field empty.
        const TTRNfile one = Parsed(TrnText({{key, "only"}}));
        for (const auto& [otherKey, otherMember] : keys)
            EXPECT_EQ(one.*otherMember, otherKey == key ? "only" : "") << otherKey;
    }
}

TEST(TerrainDescriptor, LinesEndAtCrLfOrCrLf) {
    struct Case {
        const char* what;
        std::string text;
        Lines lines;
    };
    const Case cases[] = {
        {"CR LF", "a 1\r\nb 2\r\n", {"a 1", "b 2"}},
        {"LF", "a 1\nb 2\n", {"a 1", "b 2"}},
        {"CR", "a 1\rb 2\r", {"a 1", "b 2"}},
        {"last line without end", "a 1\r\nb 2", {"a 1", "b 2"}},
        {"mixed", "a\rb\nc\r\nd", {"a", "b", "c", "d"}},
        {"LF CR is two ends", "a\n\rb", {"a", "", "b"}},
        {"CR CR LF is two ends", "a\r\r\nb", {"a", "", "b"}},
        {"empty lines kept", "a\r\n\r\n\r\nb", {"a", "", "", "b"}},
        {"only a line end", "\r\n", {""}},
        {"empty text", "", {}},
        {"NUL ends the text", std::string("a 1\r\nb 2\0\r\nc 3", 12), {"a 1", "b 2"}},
        {"NUL first", std::string("\0a 1", 4), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Parsed(c.text).Lines, c.lines);
    }
}

TEST(TerrainDescriptor, EveryKindOfLineEndIsRead) {
    for (const std::string lineEnd : {"\r\n", "\n", "\r"}) {
        SCOPED_TRACE(testing::PrintToString(lineEnd));
        const TTRNfile descriptor = Parsed(TrnText(
            {{"terrain_name", "Valley"}, {"terrain_creator", "Someone"}, {"color_map", "val01"}},
            lineEnd));
        EXPECT_EQ(descriptor.TerrainName, "Valley");
        EXPECT_EQ(descriptor.TerrainCreator, "Someone");
        EXPECT_EQ(descriptor.ColorMap, "val01");
    }
}

TEST(TerrainDescriptor, BytesAfterNulAreIgnored) {
    const TTRNfile descriptor =
        Parsed(TrnText({{"terrain_name", "Before"}}) + std::string("\0", 1) +
               TrnText({{"terrain_name", "After"}, {"color_map", "after01"}}));
    EXPECT_EQ(descriptor.TerrainName, "Before");
    EXPECT_EQ(descriptor.ColorMap, "");
    EXPECT_EQ(descriptor.Lines, Lines({"terrain_name Before"}));
}

TEST(TerrainDescriptor, ParseReadsFromTheStreamsPositionAndReplacesLines) {
    TMemoryStream stream("terrain_name Skipped\nterrain_creator Read");
    TTRNfile descriptor;
    descriptor.Lines = {"old line"};
    // 21 is the length of "terrain_name Skipped\n", so parsing starts at the second line.
    stream.Seek(21, soBeginning);
    // Parse clears the "old line" set above and starts from the stream's current position, not
    // from its start.
    descriptor.Parse(stream);
    EXPECT_EQ(descriptor.TerrainName, "");
    EXPECT_EQ(descriptor.TerrainCreator, "Read");
    EXPECT_EQ(descriptor.Lines, Lines({"terrain_creator Read"}));
}

TEST(TerrainDescriptor, LongTextIsReadToTheEnd) {
    std::string text;
    // About 50 KiB of text, enough to need more than one buffer, yet the last line still counts:
    // 2000 fillers + 1 = 2001 lines.
    for (int i = 0; i < 2000; ++i)
        text += "filler line number " + std::to_string(i) + "\r\n";
    text += "terrain_name At The End";
    const TTRNfile descriptor = Parsed(text);
    EXPECT_EQ(descriptor.Lines.size(), 2001u);
    EXPECT_EQ(descriptor.TerrainName, "At The End");
}

class TerrainCollection : public ::testing::Test {
protected:
    // Writes the archive under name in the temporary directory and opens it; the count check
    // catches a write or open that lost entries.
    tPFFFile& Open(tPFFFile& archive, const PffWriter& writer, const std::string& name) {
        writer.WriteTo(dir.File(name));
        archive.Open(dir.File(name));
        EXPECT_EQ(archive.FatCount, writer.Entries().size());
        return archive;
    }
    // TerrainFile of each item, in Items order, which is what Scan tests compare.
    std::vector<std::string> ItemFiles() const {
        std::vector<std::string> names;
        for (const auto& item : terrains.Items)
            names.push_back(item->TerrainFile);
        return names;
    }

    TempDir dir;
    tPFFFile mainArchive;
    tPFFFile terrainArchive;
    TTRNcollection terrains;
};

TEST_F(TerrainCollection, NewCollectionIsEmptyWithoutArchives) {
    EXPECT_TRUE(terrains.Items.empty());
    EXPECT_EQ(terrains.MainArchive, nullptr);
    EXPECT_EQ(terrains.TerrainArchive, nullptr);
}

TEST_F(TerrainCollection, ScanParsesEveryTrnEntryOfTheTerrainArchiveInTableOrder) {
    Open(mainArchive, PffWriter().Add("MAIN.TRN", TrnText({{"terrain_name", "In Main"}})),
         "SHvg.PFF");
    PffWriter writer;
    writer
        .Add("Rock.TRN", TrnText({{"terrain_name", "Black Rock"},
                                  {"terrain_creator", "Designer A"},
                                  {"color_map", "rock01"}}))
        .Add("ROCK01.TGA", "not a descriptor")
        .Add("desert.trn", TrnText({{"terrain_name", "Desert"}}, "\n"))
        .Add("TRN.TXT", "terrain_name No")
        .Add("EMPTY.TRN", "")
        .Add("NOTES.TRN", "no keys in here\r\n");
    Open(terrainArchive, writer, "TERRAINS.PFF");
    terrains.MainArchive = &mainArchive;
    terrains.TerrainArchive = &terrainArchive;
    terrains.Scan();

    // Entries whose names end in ".TRN" in any case are listed, empty or keyless ones too;
    // "ROCK01.TGA" and "TRN.TXT" are skipped.
    ASSERT_EQ(ItemFiles(),
              (std::vector<std::string>{"Rock.TRN", "desert.trn", "EMPTY.TRN", "NOTES.TRN"}));
    const TTRNfile& rock = *terrains.Items[0];
    EXPECT_EQ(rock.TerrainName, "Black Rock");
    EXPECT_EQ(rock.TerrainCreator, "Designer A");
    EXPECT_EQ(rock.ColorMap, "rock01");
    EXPECT_EQ(terrains.Items[1]->TerrainName, "Desert");
    EXPECT_EQ(terrains.Items[2]->Lines, Lines{});
    EXPECT_EQ(terrains.Items[3]->TerrainName, "");
    EXPECT_EQ(terrains.Items[3]->Lines, Lines({"no keys in here"}));
}

TEST_F(TerrainCollection, DescriptorEndsWithItsEntry) {
    // The next entry's bytes follow in the file; a read past the entry's end
    // would add "X" to the name and pick up the colour map.
    Open(terrainArchive,
         PffWriter()
             .Add("ONE.TRN", "terrain_name Right")
             .Add("NEXT.BIN", "X\r\ncolor_map wrong\r\n"),
         "TERRAINS.PFF");
    terrains.MainArchive = &mainArchive;
    terrains.TerrainArchive = &terrainArchive;
    terrains.Scan();
    ASSERT_EQ(terrains.Items.size(), 1u);
    EXPECT_EQ(terrains.Items[0]->TerrainName, "Right");
    EXPECT_EQ(terrains.Items[0]->ColorMap, "");
}

// Descriptors close together in the file are read together; each must still
// get exactly what reading its own entry gives: whatever the file order, with
// other entries' bytes between them, empty, overlapping another, larger than
// a read takes at once, with a NUL inside, or running past the end of the file.
TEST_F(TerrainCollection, EachDescriptorGetsWhatReadingItsEntryAloneGives) {
    std::string longText;
    for (int i = 0; i < 6000; ++i)
        longText += "filler line " + std::to_string(i) + "\r\n";
    longText += "terrain_name At The End";
    // Over 64 KiB, so F's text takes more than one read.
    ASSERT_GT(longText.size(), 64u * 1024);
    struct Placed {
        std::string name;
        std::string text;
        // Zero means the entry's size is its text's length; Z's 100 runs past the file's end,
        // since Z's 30 bytes come last.
        uint32_t size; // of the entry; past the end of the file for the last
    };
    const std::vector<Placed> entries = {
        {"D.TRN", "terrain_name D\r\ncolor_map d", 0},
        {"A.TRN", "terrain_name A\r\ncolor_map a\r\n", 0},
        {"B.TGA", "terrain_name WRONG\r\n", 0},
        {"C.TRN", "terrain_name C", 0},
        {"E.TRN", "", 0},
        {"G.TRN", std::string("terrain_name G\0terrain_creator hidden", 37), 0},
        {"F.TRN", longText, 0},
        {"Z.TRN", "terrain_name Cut\r\nsky_map never", 100},
    };
    // File order: D's bytes come after all others but Z, though D is first
    // in the table; H overlaps the start of A.
    const std::vector<size_t> fileOrder = {1, 2, 3, 4, 5, 6, 0, 7};
    // One more table record than entries, for H, which shares A's bytes.
    const uint32_t count = static_cast<uint32_t>(entries.size()) + 1;
    std::vector<uint32_t> offsets(entries.size());
    std::string data;
    // Worked: a 20-byte header plus 9 records of 36 bytes puts the data at 344.
    const uint32_t dataStart = 20 + count * 36;
    for (size_t i : fileOrder) {
        offsets[i] = dataStart + static_cast<uint32_t>(data.size());
        data += entries[i].text;
    }
    std::string table;
    for (size_t i = 0; i < entries.size(); ++i) {
        const uint32_t size =
            entries[i].size ? entries[i].size : static_cast<uint32_t>(entries[i].text.size());
        table += PffRecord(0, offsets[i], size, 0, entries[i].name);
    }
    // H points at A's first 5 bytes, so it must read "terra" and stop there.
    table += PffRecord(0, offsets[1], 5, 0, "H.TRN");
    // Header, table and data are joined by hand, since the order and overlaps built above cannot
    // be made by adding entries.
    WriteFileBytes(dir.File("TERRAINS.PFF"), PffHeader(count, 20) + table + data);
    terrainArchive.Open(dir.File("TERRAINS.PFF"));
    terrains.MainArchive = &mainArchive;
    terrains.TerrainArchive = &terrainArchive;
    terrains.Scan();

    ASSERT_EQ(ItemFiles(), (std::vector<std::string>{"D.TRN", "A.TRN", "C.TRN", "E.TRN", "G.TRN",
                                                     "F.TRN", "Z.TRN", "H.TRN"}));
    // Table positions of the listed entries, skipping 3, which belongs to B.TGA.
    const std::vector<uint32_t> tableIndex = {1, 2, 4, 5, 6, 7, 8, 9};
    for (size_t k = 0; k < terrains.Items.size(); ++k) {
        const TTRNfile& item = *terrains.Items[k];
        SCOPED_TRACE(item.TerrainFile);
        TTRNfile alone;
        // Each entry is parsed alone through its own part-stream, as the reference the scanned
        // item must equal.
        alone.Parse(*tFilePartStream::CreateForIndex(&terrainArchive, tableIndex[k], 0));
        EXPECT_EQ(item.Lines, alone.Lines);
        EXPECT_EQ(item.TerrainName, alone.TerrainName);
        EXPECT_EQ(item.TerrainCreator, alone.TerrainCreator);
        EXPECT_EQ(item.ColorMap, alone.ColorMap);
        EXPECT_EQ(item.SkyMap, alone.SkyMap);
    }
    EXPECT_EQ(terrains.Items[0]->ColorMap, "d");
    EXPECT_EQ(terrains.Items[1]->TerrainName, "A");
    EXPECT_EQ(terrains.Items[2]->TerrainName, "C");
    EXPECT_EQ(terrains.Items[3]->Lines, Lines{});
    // G's creator line lies after the NUL, so it stays empty.
    EXPECT_EQ(terrains.Items[4]->TerrainCreator, "");
    EXPECT_EQ(terrains.Items[5]->TerrainName, "At The End");
    EXPECT_EQ(terrains.Items[6]->Lines, Lines({"terrain_name Cut", "sky_map never"}));
    // Z's 100-byte size runs off the file's end, yet both of its lines are read, and H yields only
    // its 5 bytes.
    EXPECT_EQ(terrains.Items[7]->Lines, Lines({"terra"}));
}

TEST_F(TerrainCollection, ScanFindsNothingWithoutBothArchivesOrAnOpenTerrainArchive) {
    PffWriter writer;
    writer.Add("ROCK.TRN", TrnText({{"terrain_name", "Rock"}}));
    Open(terrainArchive, writer, "TERRAINS.PFF");
    Open(mainArchive, writer, "SHvg.PFF");

    struct Case {
        const char* what;
        tPFFFile* main;
        tPFFFile* terrain;
        size_t items;
    };
    // Never opened, so it stands for a terrain archive that is not open.
    tPFFFile closed;
    const Case cases[] = {
        {"both set", &mainArchive, &terrainArchive, 1},
        {"no main archive", nullptr, &terrainArchive, 0},
        {"no terrain archive", &mainArchive, nullptr, 0},
        {"closed terrain archive", &mainArchive, &closed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Start from a full collection: a scan that finds nothing empties it.
        terrains.MainArchive = &mainArchive;
        terrains.TerrainArchive = &terrainArchive;
        terrains.Scan();
        ASSERT_EQ(terrains.Items.size(), 1u);
        terrains.MainArchive = c.main;
        terrains.TerrainArchive = c.terrain;
        terrains.Scan();
        EXPECT_EQ(terrains.Items.size(), c.items);
    }
}

TEST_F(TerrainCollection, DescriptorInTheMainArchiveOnlyIsNotListed) {
    // A descriptor in the main archive, with none among the terrain archive's entries, must leave
    // Items empty.
    Open(mainArchive, PffWriter().Add("MAIN.TRN", TrnText({{"terrain_name", "Main"}})), "SHvg.PFF");
    Open(terrainArchive, PffWriter().Add("ROCK01.TGA", "picture").Add("README.TXT", "text"),
         "TERRAINS.PFF");
    terrains.MainArchive = &mainArchive;
    terrains.TerrainArchive = &terrainArchive;
    terrains.Scan();
    EXPECT_TRUE(terrains.Items.empty());
}

TEST_F(TerrainCollection, SecondScanReplacesTheFirst) {
    Open(terrainArchive,
         PffWriter()
             .Add("A.TRN", TrnText({{"terrain_name", "A"}}))
             .Add("B.TRN", TrnText({{"terrain_name", "B"}})),
         "TERRAINS.PFF");
    Open(mainArchive, PffWriter().Add("C.TRN", TrnText({{"terrain_name", "C"}})), "SHvg.PFF");
    terrains.MainArchive = &mainArchive;
    terrains.TerrainArchive = &terrainArchive;
    terrains.Scan();
    EXPECT_EQ(ItemFiles(), (std::vector<std::string>{"A.TRN", "B.TRN"}));
    // A second scan with the same archives gives the same list, not a doubled one.
    terrains.Scan();
    EXPECT_EQ(ItemFiles(), (std::vector<std::string>{"A.TRN", "B.TRN"}));

    // The other archive as the terrain archive: only its descriptor remains.
    terrains.TerrainArchive = &mainArchive;
    terrains.Scan();
    ASSERT_EQ(ItemFiles(), (std::vector<std::string>{"C.TRN"}));
    EXPECT_EQ(terrains.Items[0]->TerrainName, "C");
}
