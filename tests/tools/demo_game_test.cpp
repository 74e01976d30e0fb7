#include "archive/unit_tPFFFile.h"
#include "writers.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

using namespace shx;
using namespace shx::fixtures;

namespace fs = std::filesystem;

namespace {

struct Listed {
    std::string name;
    uint32_t status = 0, offset = 0, size = 0;
};

std::vector<Listed> Entries(const tPFFFile& archive) {
    std::vector<Listed> entries;
    for (uint32_t i = 1; i <= archive.FatCount; ++i) {
        Listed e;
        uint32_t attributes = 0, gameAttr = 0;
        archive.GetEntry(i, e.status, e.offset, e.size, attributes, gameAttr, e.name);
        entries.push_back(e);
    }
    return entries;
}

std::string LowerExtension(const std::string& name) {
    const size_t dot = name.find('.');
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1, 3);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; });
    return ext;
}

std::string Bytes(const std::string& archive, const Listed& entry) {
    return archive.substr(entry.offset, entry.size);
}

uint16_t Word16(const std::string& bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                                 (static_cast<uint8_t>(bytes[at + 1]) << 8));
}

class DemoGame : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new TempDir;
        ASSERT_EQ(Generate(Game()), 0);
    }
    static void TearDownTestSuite() { delete dir; }
    static fs::path Game() { return dir->Path() / "game"; }
    static int Generate(const fs::path& folder) {
        return QProcess::execute(QStringLiteral(SHX_MAKE_DEMO),
                                 {QString::fromStdString(folder.string())});
    }
    static TempDir* dir;
};

TempDir* DemoGame::dir = nullptr;

} // namespace

TEST_F(DemoGame, WritesTheTwoArchivesIntoItsFolderOnly) {
    std::set<std::string> outside, inside;
    for (const auto& entry : fs::directory_iterator(dir->Path()))
        outside.insert(entry.path().filename().string());
    for (const auto& entry : fs::directory_iterator(Game()))
        inside.insert(entry.path().filename().string());
    EXPECT_EQ(outside, std::set<std::string>{"game"});
    EXPECT_EQ(inside, (std::set<std::string>{"SHvg.PFF", "TERRAINS.PFF"}));
}

TEST_F(DemoGame, MainArchiveHoldsEveryTypeAndTheAwkwardEntries) {
    tPFFFile archive;
    archive.Open((Game() / "SHvg.PFF").string());
    ASSERT_GE(archive.FatCount, 200u);
    const std::string bytes = ReadFileBytes(Game() / "SHvg.PFF");

    std::map<std::string, int> byExtension;
    std::set<std::string> markers;
    int emptySpace = 0;
    bool unsafeName = false;
    for (const Listed& e : Entries(archive)) {
        if (e.status == 1) {
            ++emptySpace;
            continue;
        }
        const std::string ext = LowerExtension(e.name);
        ++byExtension[ext];
        unsafeName |=
            e.name.find('/') != std::string::npos || e.name.find('\\') != std::string::npos;
        if (ext == "bms")
            markers.insert(Bytes(bytes, e).substr(0, 3));
        if (ext == "wav") {
            EXPECT_EQ(Bytes(bytes, e).substr(0, 4), "RIFF") << e.name;
        }
        if (ext == "pwf") {
            EXPECT_EQ(Bytes(bytes, e).substr(4, 3), "PWF") << e.name;
        }
    }
    for (const char* ext : {"jpg", "trn", "pcx", "tif", "tga", "wav", "pwf", "dbf", "bms", "mis",
                            "bin", "3di", "def", "anm", "", "txt"})
        EXPECT_GT(byExtension[ext], 0) << "no entry of the extension \"" << ext << "\"";
    EXPECT_GT(emptySpace, 0);
    EXPECT_TRUE(unsafeName);
    EXPECT_EQ(markers, (std::set<std::string>{"BMS", "FwO", "XYZ"}));
}

TEST_F(DemoGame, TerrainArchiveHoldsDescriptorsWithLargeColourMaps) {
    tPFFFile archive;
    archive.Open((Game() / "TERRAINS.PFF").string());
    ASSERT_GT(archive.FatCount, 0u);
    const std::string bytes = ReadFileBytes(Game() / "TERRAINS.PFF");
    int descriptors = 0, colourMaps = 0;
    for (const Listed& e : Entries(archive)) {
        const std::string ext = LowerExtension(e.name);
        descriptors += ext == "trn";
        if (ext == "tga") {
            const std::string picture = Bytes(bytes, e);
            EXPECT_EQ(Word16(picture, 12), 1024) << e.name;
            EXPECT_EQ(Word16(picture, 14), 1024) << e.name;
            EXPECT_TRUE(picture[2] == 2 || picture[2] == 10) << e.name; // raw or run-length
            ++colourMaps;
        }
    }
    EXPECT_GE(descriptors, 3);
    EXPECT_GE(colourMaps, 3);
}

TEST_F(DemoGame, TheTerrainWithoutItsColourMapIsTheLastDescriptor) {
    // The terrain chooser stops at the first descriptor whose map is missing.
    tPFFFile archive;
    archive.Open((Game() / "TERRAINS.PFF").string());
    std::vector<std::string> descriptors;
    for (const Listed& e : Entries(archive))
        if (LowerExtension(e.name) == "trn")
            descriptors.push_back(e.name);
    ASSERT_FALSE(descriptors.empty());
    EXPECT_EQ(descriptors.back(), "LOSTMAP.TRN");
}

TEST_F(DemoGame, EveryRunWritesTheSameBytes) {
    TempDir again;
    ASSERT_EQ(Generate(again.Path()), 0);
    for (const char* name : {"SHvg.PFF", "TERRAINS.PFF"})
        EXPECT_TRUE(ReadFileBytes(Game() / name) == ReadFileBytes(again.Path() / name)) << name;
}
