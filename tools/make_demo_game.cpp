// Writes a demo game folder: "SHvg.PFF" and "TERRAINS.PFF" filled with
// made-up content of every kind the tools know (sounds, pictures, sound
// collections, missions, terrains, models and plain files), plus the odd
// entries a real archive may hold (empty space, awkward names).
//
//     shx_make_demo FOLDER
//     shx_make_demo --fuzz-seeds FOLDER
//
// It creates FOLDER if needed and writes nothing outside it. The content is the
// same on every run. With --fuzz-seeds it writes, instead of the game, one
// folder of seed inputs for each fuzz target (fuzz/), taken from the same
// content: small archives of a few entries each, and the collections,
// missions, descriptors, sounds and pictures on their own.
#include "format_writers.h"
#include "jpeg_writer.h"
#include "media_writers.h"
#include "writers.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace shx::fixtures;

namespace {

using Random = std::mt19937;

int Between(Random& random, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
}

std::string Numbered(const std::string& stem, int number, const std::string& extension) {
    char digits[12]; // room for any int
    std::snprintf(digits, sizeof digits, "%03d", number);
    return stem + digits + "." + extension;
}

std::string RandomBytes(Random& random, size_t size) {
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(Between(random, 0, 255));
    return bytes;
}

uint32_t GameAttr(Random& random) {
    static const std::array<uint32_t, 6> values{0, 0, 1, 7, 0x80000001u, 0xFFFFFFFFu};
    return values[static_cast<size_t>(Between(random, 0, values.size() - 1))];
}

// --- sounds ---

const std::array<double, 8> Scale{261.63, 293.66, 329.63, 392.00, 440.00, 523.25, 587.33, 659.25};

std::string Tone(Random& random) {
    const double frequency = Scale[static_cast<size_t>(Between(random, 0, Scale.size() - 1))];
    return WaveTone(frequency, Between(random, 15, 80) / 100.0);
}

// A short rising or falling run of notes, so sounds of a collection differ audibly.
std::string Jingle(int notes, bool rising) {
    std::vector<int16_t> samples;
    for (int n = 0; n < notes; ++n) {
        const double frequency = Scale[static_cast<size_t>(rising ? n : notes - 1 - n) % 8];
        const std::string note = WaveTone(frequency, 0.18);
        for (size_t at = 44; at + 1 < note.size(); at += 2)
            samples.push_back(static_cast<int16_t>(static_cast<uint8_t>(note[at]) |
                                                   (static_cast<uint8_t>(note[at + 1]) << 8)));
    }
    return WaveFile(samples);
}

// --- pictures ---

Rgb Mix(const Rgb& a, const Rgb& b, double t) {
    auto channel = [t](uint8_t x, uint8_t y) {
        return static_cast<uint8_t>(std::lround(x + (y - x) * std::clamp(t, 0.0, 1.0)));
    };
    return {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b)};
}

Rgb RandomColour(Random& random) {
    return {static_cast<uint8_t>(Between(random, 0, 255)),
            static_cast<uint8_t>(Between(random, 0, 255)),
            static_cast<uint8_t>(Between(random, 0, 255))};
}

// One of a few patterns: gradient, checkerboard, rings, stripes.
Picture Pattern(Random& random, int width, int height) {
    const Rgb a = RandomColour(random);
    const Rgb b = RandomColour(random);
    const int cell = Between(random, 4, 32);
    switch (Between(random, 0, 3)) {
    case 0:
        return MakePicture(width, height, [=](int x, int y) {
            return Mix(a, b, static_cast<double>(x + y) / (width + height));
        });
    case 1:
        return MakePicture(width, height,
                           [=](int x, int y) { return ((x / cell + y / cell) % 2) ? a : b; });
    case 2:
        return MakePicture(width, height, [=](int x, int y) {
            const double d = std::hypot(x - width / 2.0, y - height / 2.0);
            return Mix(a, b, 0.5 + 0.5 * std::sin(d / cell * 3.0));
        });
    default:
        return MakePicture(width, height, [=](int x, int) { return (x / cell) % 2 ? a : b; });
    }
}

// Smooth value noise in [0, 1]: random heights on a lattice, blended.
class Noise {
public:
    Noise(Random& random, int lattice) : lattice_(lattice) {
        values_.resize(static_cast<size_t>(lattice + 2) * (lattice + 2));
        for (double& v : values_)
            v = Between(random, 0, 1000) / 1000.0;
    }
    double At(double x, double y) const { // x, y in [0, 1)
        const double fx = x * lattice_, fy = y * lattice_;
        const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
        const double tx = Smooth(fx - ix), ty = Smooth(fy - iy);
        const double top = Lerp(Value(ix, iy), Value(ix + 1, iy), tx);
        const double bottom = Lerp(Value(ix, iy + 1), Value(ix + 1, iy + 1), tx);
        return Lerp(top, bottom, ty);
    }

private:
    static double Smooth(double t) { return t * t * (3 - 2 * t); }
    static double Lerp(double a, double b, double t) { return a + (b - a) * t; }
    double Value(int x, int y) const {
        return values_[static_cast<size_t>(y) * (lattice_ + 2) + x];
    }
    int lattice_;
    std::vector<double> values_;
};

double Height(const std::vector<Noise>& octaves, double x, double y) {
    double height = 0, weight = 0, amplitude = 1;
    for (const Noise& octave : octaves) {
        height += amplitude * octave.At(x, y);
        weight += amplitude;
        amplitude /= 2;
    }
    return height / weight;
}

// Water, beach, grass, rock and snow. banded: one colour per band, which
// gives long runs for a run-length picture.
Rgb TerrainColour(double h, bool banded) {
    struct Band {
        double top;
        Rgb low, high;
    };
    static const Band bands[] = {{0.42, {10, 40, 110}, {40, 90, 170}},
                                 {0.46, {194, 178, 128}, {214, 198, 148}},
                                 {0.62, {40, 110, 40}, {90, 150, 60}},
                                 {0.74, {110, 95, 80}, {150, 140, 130}},
                                 {1.01, {225, 225, 230}, {255, 255, 255}}};
    double bottom = 0;
    for (const Band& band : bands) {
        if (h < band.top)
            return banded ? band.low : Mix(band.low, band.high, (h - bottom) / (band.top - bottom));
        bottom = band.top;
    }
    return bands[4].high;
}

Picture ColourMap(Random& random, int size, bool banded) {
    std::vector<Noise> octaves;
    for (int lattice : {4, 8, 16, 32, 64})
        octaves.emplace_back(random, lattice);
    return MakePicture(size, size, [&](int x, int y) {
        return TerrainColour(
            Height(octaves, static_cast<double>(x) / size, static_cast<double>(y) / size), banded);
    });
}

// --- text files ---

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// --- the archives ---

struct Entry {
    std::string name;
    std::string data;
    uint32_t status = 0;
    uint32_t gameAttr = 0;
};

void AddSounds(Random& random, std::vector<Entry>& entries) {
    for (int i = 1; i <= 40; ++i)
        entries.push_back({Numbered("SND", i, "WAV"), Tone(random), 0, GameAttr(random)});
    entries.push_back({"LONGNAME.WAV", Jingle(5, true)}); // 12 characters: no terminator
    entries.push_back({"click.wav", WaveTone(880, 0.05)});

    const std::vector<std::pair<std::string, int>> collections{
        {"VOICE01.PWF", 5}, {"VOICE02.PWF", 8}, {"radio.pwf", 3}};
    int jingle = 0;
    for (const auto& [name, count] : collections) {
        std::vector<PwfSound> sounds;
        for (int s = 1; s <= count; ++s, ++jingle)
            sounds.push_back({name.substr(0, name.find('.')) + "_" + std::to_string(s),
                              Jingle(2 + jingle % 4, jingle % 2 == 0)});
        if (name == "radio.pwf")
            sounds.push_back({"RADIOCHATTER", Tone(random)}); // a 12-character sound name
        entries.push_back({name, PwfFile(sounds), 0, GameAttr(random)});
    }
    for (int i = 1; i <= 6; ++i)
        entries.push_back({Numbered("VOICE", i, "DBF"),
                           Lines({"VOICE0" + std::to_string(i) + "_1 Move out!",
                                  "VOICE0" + std::to_string(i) + "_2 Hold the line.",
                                  "VOICE0" + std::to_string(i) + "_3 Target destroyed."})});
}

// A pattern of a random size. The height is drawn before the width, in
// statements of their own: the order of a call's arguments is the compiler's
// choice, and the demo is the same game whichever compiler built it.
Picture PatternOfSize(Random& random, int minWidth, int maxWidth, int minHeight, int maxHeight,
                      int step = 1) {
    const int height = Between(random, minHeight, maxHeight) * step;
    const int width = Between(random, minWidth, maxWidth) * step;
    return Pattern(random, width, height);
}

void AddPictures(Random& random, std::vector<Entry>& entries) {
    for (int i = 1; i <= 24; ++i) {
        const Picture picture = PatternOfSize(random, 2, 16, 2, 16, 16);
        entries.push_back({Numbered("TEX", i, "TGA"),
                           i % 2 ? TgaRaw(picture) : TgaRunLength(picture), 0, GameAttr(random)});
    }
    for (int i = 1; i <= 16; ++i) {
        const Picture picture = PatternOfSize(random, 17, 240, 17, 240);
        entries.push_back({Numbered("PIC", i, "PCX"), i % 2 ? Pcx24(picture) : Pcx256(picture)});
    }
    for (int i = 1; i <= 16; ++i) {
        const Picture picture = PatternOfSize(random, 32, 320, 32, 240);
        entries.push_back(
            {Numbered("PHOTO", i, "JPG"), Jpeg(picture, false, 85), 0, GameAttr(random)});
    }
    entries.push_back({"title.jpg", Jpeg(ColourMap(random, 400, false), false, 85)});
    entries.push_back({"map.TGA", TgaRunLength(ColourMap(random, 256, true))});
    for (int i = 1; i <= 6; ++i)
        entries.push_back(
            {Numbered("SCAN", i, "TIF"), "II*" + std::string(1, '\0') + RandomBytes(random, 200)});
}

void AddMissions(Random& random, std::vector<Entry>& entries) {
    static const std::array<uint32_t, 9> types{GameTypeAD,   GameTypeCOOP,  GameTypeDM,
                                               GameTypeKOTH, GameTypeFB,    GameTypeCTF,
                                               GameTypeTDM,  GameTypeTKOTH, GameTypeSD};
    static const std::array<const char*, 8> places{"Bluefield",  "Iron Ridge",  "Harbor",
                                                   "Red Desert", "Frozen Pass", "Old Mill",
                                                   "Canyon",     "Night Raid"};
    for (int i = 1; i <= 60; ++i) {
        BmsMission mission;
        mission.marker = (i % 3 == 0) ? "FwO" : "BMS";
        mission.missionName =
            std::string(places[static_cast<size_t>(i) % places.size()]) + " " + std::to_string(i);
        mission.headerText = "Demo mission";
        mission.headerName1 = Numbered("MIS", i, "MIS");
        mission.headerName2 = "TERRAIN";
        mission.headerName3 = "SKY";
        if (i % 10 != 0) // every tenth mission carries no game type at all
            for (int flags = Between(random, 1, 3); flags > 0; --flags)
                mission.gameTypes |= types[static_cast<size_t>(Between(random, 0, 8))];
        mission.gameTypes |= static_cast<uint32_t>(Between(random, 0, 0x7FFFFF)); // low bits: noise
        mission.length = static_cast<size_t>(Between(random, 216, 4000));
        mission.filler = static_cast<char>(Between(random, 0, 255));
        const std::string name =
            i % 7 == 0 ? Numbered("coop", i, "bms") : Numbered("MIS", i, "BMS");
        entries.push_back({name, BmsFile(mission), 0, GameAttr(random)});
    }
    entries.push_back({"ODDMARK.BMS", BmsHeader("XYZ", "Unknown Marker", GameTypeDM)});
    for (int i = 1; i <= 12; ++i)
        entries.push_back({Numbered("MIS", i, "MIS"),
                           Lines({"; mission source", "mission \"Demo " + std::to_string(i) + "\"",
                                  "terrain TERRAIN", "players 8", "end"})});
}

void AddGameFiles(Random& random, std::vector<Entry>& entries) {
    for (int i = 1; i <= 6; ++i)
        entries.push_back({Numbered("GAME", i, "BIN"),
                           RandomBytes(random, static_cast<size_t>(Between(random, 1024, 8192)))});
    for (int i = 1; i <= 50; ++i)
        entries.push_back(
            {Numbered("OBJ", i, "3DI"),
             "3DI1" + RandomBytes(random, static_cast<size_t>(Between(random, 500, 4000))), 0,
             GameAttr(random)});
    for (int i = 1; i <= 12; ++i)
        entries.push_back({Numbered("UNIT", i, "DEF"),
                           Lines({"[unit]", "name Demo unit " + std::to_string(i),
                                  "speed " + std::to_string(Between(random, 1, 40)),
                                  "armor " + std::to_string(Between(random, 1, 100))})});
    for (int i = 1; i <= 16; ++i)
        entries.push_back({Numbered("MOVE", i, "ANM"),
                           RandomBytes(random, static_cast<size_t>(Between(random, 200, 2000)))});
}

// Entries that a browser must show as they are and handle with care.
void AddOddEntries(Random& random, std::vector<Entry>& entries) {
    entries.push_back({"README.TXT", Lines({"Stormhold Vanguard demo data.",
                                            "Made up by the demo game generator."})});
    entries.push_back({"CONFIG.CFG", Lines({"resolution 800x600", "sound on"})});
    entries.push_back({"NOEXT", "a name without an extension"});
    entries.push_back({"A.B.TGA", "only the first dot counts"});
    entries.push_back({"DATA.XYZ", RandomBytes(random, 300)});
    entries.push_back({"CAF\xC9.TXT", "a name with a Windows ANSI letter"});
    entries.push_back({"EMPTY.DAT", ""});
    entries.push_back({"DUP.TXT", "the first of two names that differ in case"});
    entries.push_back({"dup.txt", "the second of two names that differ in case"});
    entries.push_back({"MAINONLY.TRN", TrnText({{"terrain_name", "Not A Terrain Archive"},
                                                {"color_map", "TEX001"}})});
    // Names that are no plain file name: extracting them must stay in its folder.
    entries.push_back({"..\\EVIL.TXT", "should never land outside the chosen folder"});
    entries.push_back({"../x.txt", "should never land outside the chosen folder"});
}

void AddEmptySpace(Random& random, std::vector<Entry>& entries, int count) {
    for (int i = 0; i < count; ++i)
        entries.push_back({i % 2 ? "OLD" + std::to_string(i) + ".WAV" : "",
                           std::string(static_cast<size_t>(Between(random, 0, 4096)), '\0'), 1,
                           GameAttr(random)});
}

// The entries in a random table order; the entry named last (when given) is
// moved to the end of the table.
PffWriter Archive(Random& random, std::vector<Entry> entries, const std::string& last = "") {
    std::shuffle(entries.begin(), entries.end(), random);
    std::stable_partition(entries.begin(), entries.end(),
                          [&](const Entry& entry) { return entry.name != last; });
    PffWriter writer;
    for (const Entry& entry : entries)
        writer.Add(entry.name, entry.data, entry.status, 0, entry.gameAttr);
    return writer;
}

PffWriter MainArchive(Random& random) {
    std::vector<Entry> entries;
    AddSounds(random, entries);
    AddPictures(random, entries);
    AddMissions(random, entries);
    AddGameFiles(random, entries);
    AddOddEntries(random, entries);
    AddEmptySpace(random, entries, 10);
    return Archive(random, std::move(entries));
}

struct Terrain {
    std::string file;     // descriptor entry name
    std::string name;     // terrain_name value
    std::string designer; // terrain_creator value
    std::string colourMap;
    bool banded;       // banded maps are written run-length, the others raw
    bool mapIsPresent; // a descriptor may name a colour map that is not there
    std::string lineEnd;
};

PffWriter TerrainArchive(Random& random) {
    const std::vector<Terrain> terrains{
        {"BLACKRCK.TRN", "Black Rock Pass", "Map Maker One", "brckcmap", false, true, "\r\n"},
        {"GREENVAL.TRN", "Green Valley", "Map Maker Two", "GVALCMAP", true, true, "\n"},
        {"valley.trn", "Long Valley", "Map Maker One", "lvalcmap", true, true, "\r"},
        {"ISLANDS.TRN", "Twin Islands", "Map Maker Three", "ISLECMAP", false, true, "\r\n"},
        {"LOSTMAP.TRN", "Lost Map", "Map Maker Two", "nomap", false, false, "\r\n"},
    };
    constexpr int mapSize = 1024;
    std::vector<Entry> entries;
    for (const Terrain& t : terrains) {
        std::string text = "; terrain descriptor" + t.lineEnd;
        text += "Terrain_Name  " + t.name + " " + t.lineEnd; // folded key, padded value
        text += TrnText({{"terrain_creator", t.designer},
                         {"color_map", t.colourMap},
                         {"elev_map", t.colourMap.substr(0, 4) + "elev"},
                         {"detail_map", "detail1"},
                         {"detail_color", "128 128 128"},
                         {"detail_elev", "4"},
                         {"char_data", "chars1"},
                         {"sky_map", "sky1"},
                         {"sky_palette", "skypal1"},
                         {"sky_height", "900"},
                         {"horizon", "horizon1"},
                         {"water_map", "water1"},
                         {"water_height", "12"},
                         {"filter", "0"},
                         {"gamma", "1.0"},
                         {"saturation", "1.0"},
                         {"sun_slope", "45"}},
                        t.lineEnd);
        entries.push_back({t.file, text});
        if (t.mapIsPresent) {
            const Picture map = ColourMap(random, mapSize, t.banded);
            entries.push_back({t.colourMap + ".TGA", t.banded ? TgaRunLength(map) : TgaRaw(map)});
            const Picture elevation = MakePicture(128, 128, [&](int x, int y) {
                const Rgb c = map.At(x * mapSize / 128, y * mapSize / 128);
                const auto grey = static_cast<uint8_t>((c.r + c.g + c.b) / 3);
                return Rgb{grey, grey, grey};
            });
            entries.push_back({t.colourMap.substr(0, 4) + "elev.PCX", Pcx256(elevation)});
        }
    }
    AddEmptySpace(random, entries, 2);
    // The chooser stops at the first terrain whose colour map is missing, so
    // that one comes last and the demo shows every other terrain before it.
    return Archive(random, std::move(entries), "LOSTMAP.TRN");
}

// --- seeds for the fuzz targets ---

std::string Extension(const std::string& name) {
    const size_t dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

class SeedWriter {
public:
    explicit SeedWriter(fs::path root) : root_(std::move(root)) {}

    void Write(const std::string& target, const std::string& bytes) {
        const fs::path folder = root_ / target;
        fs::create_directories(folder);
        WriteFileBytes(folder / Numbered("seed", ++counts_[target], "bin"), bytes);
    }

private:
    fs::path root_;
    std::map<std::string, int> counts_;
};

// Archives of a few entries each, their bytes cut short: the readers care for
// the table and the ranges, not for what the entries hold.
std::vector<std::string> SmallArchives(const std::vector<PffEntry>& entries, size_t perArchive) {
    constexpr size_t keptBytes = 256;
    std::vector<std::string> archives;
    for (size_t first = 0; first < entries.size(); first += perArchive) {
        PffWriter writer;
        for (size_t i = first; i < std::min(first + perArchive, entries.size()); ++i) {
            const PffEntry& e = entries[i];
            writer.Add(e.name, e.data.substr(0, keptBytes), e.status, e.attributes, e.gameAttr);
        }
        archives.push_back(writer.Build());
    }
    return archives;
}

// Command lines as a user types them, one argument after another, each ended
// by a NUL byte. They name the archives and entries of the small game folder
// that the argument fuzzer runs in.
const std::vector<std::vector<std::string>>& ShxtoolCommandLines() {
    static const std::vector<std::vector<std::string>> lines = {
        {"list", "SHvg.PFF"},
        {"list", "--json", "TERRAINS.PFF"},
        {"list", "--header", "SHvg.PFF"},
        {"extract", "SHvg.PFF"},
        {"extract", "SHvg.PFF", "*.bms", "readme.txt", "-o", "out"},
        {"extract", "TERRAINS.PFF", "r??k*.*", "--output", "terrain files"},
        {"extract", "SHvg.PFF", "nomatch.xyz", "-o", "out"},
        {"missions"},
        {"missions", ".", "--json"},
        {"activate", "M02.bms"},
        {"activate", ".", "m02.BMS", "T01.bms", "ODD.bms"},
        {"deactivate", "M01.bms"},
        {"deactivate", ".", "README.TXT", "NONE.bms"},
        {"terrains"},
        {"terrains", ".", "--json"},
        {"sounds", "SHvg.PFF", "VOICE.PWF"},
        {"sounds", "SHvg.PFF", "voice.pwf", "--json"},
        {"sounds", "SHvg.PFF", "VOICE.PWF", "--export", "sounds"},
        {"sounds", "SHvg.PFF", "README.TXT"},
        {"--version"},
        {"list", "--help"},
        {"extract"},
    };
    return lines;
}

// The check-against-decoder target reads the kind from its input's first
// byte: 0 WAVE, 1 TGA, 2 PCX, 3 JPEG.
void WriteMediaVerdictSeed(SeedWriter& seeds, const std::string& extension,
                           const std::string& bytes) {
    static const std::map<std::string, char> kinds = {
        {"wav", '\0'}, {"tga", '\1'}, {"pcx", '\2'}, {"jpg", '\3'}};
    const auto kind = kinds.find(extension);
    if (kind != kinds.end())
        seeds.Write("fuzz_media_verdicts", kind->second + bytes);
}

std::string Replaced(std::string bytes, size_t at, const std::string& part) {
    return bytes.replace(at, part.size(), part);
}

// Headers at the edge of what the player and the decoders take: a field or
// two away from being refused.
void WriteMediaEdgeSeeds(SeedWriter& seeds) {
    const std::string wave = WaveFile({0, 100, -100, 0});
    const Picture small = MakePicture(4, 3, [](int x, int y) {
        return Rgb{uint8_t(x * 60), uint8_t(y * 80), 7};
    });
    const std::string tga = TgaRaw(small);
    const std::string pcx = Pcx24(small);
    const std::string jpeg("\xFF\xD8\xFF\xC0\x00\x11\x08\x00\x08\x00\x10\x03\x01\x11\x00"
                           "\x02\x11\x01\x03\x11\x01\xFF\xD9",
                           23);
    const std::pair<const char*, std::string> edges[] = {
        {"wav", Replaced(wave, 4, Le32(144))},                 // RIFF past the bytes
        {"wav", Replaced(wave, 32, Le16(0))},                  // blocks of no bytes
        {"wav", Replaced(wave, 24, Le32(0))},                  // no samples a second
        {"tga", Replaced(tga, 1, std::string("\0\1", 2))},     // colour-mapped, no map
        {"tga", Replaced(Replaced(tga, 2, "\3"), 16, "\x10")}, // 16-bit grey
        {"tga", Replaced(tga, 16, "\x0C")},                    // 12 bits a pixel
        {"tga", TgaRunLength(small)},
        {"pcx", Replaced(pcx, 66, Le16(3))}, // lines shorter than the window
        {"pcx", Pcx256(small)},
        {"jpg", jpeg.substr(0, 2) + std::string("\xFF\xC4\x00\x00", 4) + jpeg.substr(2)},
        {"jpg", Replaced(jpeg, 6, "\x0C")}, // 12-bit samples
        {"jpg", Replaced(jpeg, 3, "\xC3")}, // lossless
    };
    for (const auto& [extension, bytes] : edges)
        WriteMediaVerdictSeed(seeds, extension, bytes);
}

void WriteFuzzSeeds(const fs::path& folder, const PffWriter& main, const PffWriter& terrain) {
    constexpr size_t maxSeedBytes = 64 * 1024;
    SeedWriter seeds(folder);
    Random random(7);
    for (const std::string& archive : SmallArchives(main.Entries(), 6)) {
        seeds.Write("fuzz_archive", archive);
        seeds.Write("fuzz_extraction", archive);
        // The entry-stream target reads its operations from the input's end.
        seeds.Write("fuzz_entry_stream", archive + RandomBytes(random, 96));
    }
    seeds.Write("fuzz_archive", PffWriter().Build());
    // Entries of one name in two letter cases, and twice the same name.
    seeds.Write("fuzz_extraction",
                PffWriter().Add("DUP.TXT", "AB").Add("dup.txt", "abc").Add("DUP.TXT", "x").Build());
    for (const std::string& archive : SmallArchives(terrain.Entries(), 5))
        seeds.Write("fuzz_terrain_scan", archive);

    for (const std::vector<std::string>& line : ShxtoolCommandLines()) {
        std::string arguments;
        for (const std::string& argument : line)
            arguments += argument + '\0';
        seeds.Write("fuzz_shxtool_arguments", arguments);
    }

    for (const PffWriter* archive : {&main, &terrain}) {
        for (const PffEntry& e : archive->Entries()) {
            const std::string extension = Extension(e.name);
            if (e.status == 1 || e.data.size() > maxSeedBytes) {
                if (extension == "pwf") // the table and the first sounds
                    seeds.Write("fuzz_sound_collection", e.data.substr(0, maxSeedBytes));
                continue;
            }
            if (extension == "pwf")
                seeds.Write("fuzz_sound_collection", e.data);
            else if (extension == "bms")
                seeds.Write("fuzz_mission", e.data);
            else if (extension == "trn" || extension == "def" || extension == "txt")
                seeds.Write("fuzz_trn_descriptor", e.data);
            else if (extension == "wav")
                seeds.Write("fuzz_wave", e.data);
            else if (extension == "tga")
                seeds.Write("fuzz_picture_tga", e.data);
            else if (extension == "pcx")
                seeds.Write("fuzz_picture_pcx", e.data);
            else if (extension == "jpg")
                seeds.Write("fuzz_picture_jpg", e.data);
            WriteMediaVerdictSeed(seeds, extension, e.data);
        }
    }
    WriteMediaEdgeSeeds(seeds);
    // Changes to an archive, three bytes an operation.
    for (size_t i = 1; i <= 6; ++i)
        seeds.Write("fuzz_archive_edit", RandomBytes(random, 48 * i));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv); // loads the JPEG writer
    static const char* const Usage =
        "usage: %s [--fuzz-seeds] FOLDER\n"
        "Writes a small demo game into FOLDER (made if missing): SHvg.PFF and TERRAINS.PFF\n"
        "with missions, sounds, pictures and terrains, for trying shxtools and shxtool.\n"
        "  --fuzz-seeds  write the fuzz targets' seed inputs into FOLDER instead\n"
        "  -h, --help    show this help\n";
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::printf(Usage, argv[0]);
        return 0;
    }
    const bool fuzzSeeds = argc == 3 && std::string(argv[1]) == "--fuzz-seeds";
    if ((argc != 2 && !fuzzSeeds) || (argc == 2 && argv[1][0] == '-')) {
        std::fprintf(stderr, Usage, argv[0]);
        return 2;
    }
    try {
        const fs::path folder = argv[argc - 1];
        fs::create_directories(folder);
        Random random(20061107);
        const PffWriter main = MainArchive(random);
        const PffWriter terrain = TerrainArchive(random);
        if (fuzzSeeds) {
            WriteFuzzSeeds(folder, main, terrain);
            return 0;
        }
        main.WriteTo(folder / "SHvg.PFF");
        terrain.WriteTo(folder / "TERRAINS.PFF");
        std::printf("%s: SHvg.PFF with %zu entries, TERRAINS.PFF with %zu entries\n",
                    folder.string().c_str(), main.Entries().size(), terrain.Entries().size());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
