// The find line's filter as the list model applies it keystroke by keystroke:
// whatever filters came before (longer, shorter, patterns, a sort between),
// the rows shown are exactly those a filter applied once shows.
#include "archive/unit_tPFFFile.h"
#include "browser/entry_model.h"
#include "writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

using namespace shx;
using namespace shx::fixtures;

namespace {

// Names of letters in both cases, digits, dots and the pattern characters'
// neighbours, some empty-space records, and a header that counts a run of zero
// records past the file.
std::string RandomArchive(uint32_t stored, uint32_t extra, uint32_t seed) {
    std::mt19937 random(seed);
    const std::string letters = "aAbB07._x";
    std::string table;
    table.reserve(size_t{stored} * 36);
    for (uint32_t i = 0; i < stored; ++i) {
        std::string name(random() % 13, ' ');
        for (char& c : name)
            c = letters[random() % letters.size()];
        table += PffRecord(random() % 17 == 0 ? 1 : 0, i, random() % 50, 0, name);
    }
    return PffHeader(stored + extra, 20) + table;
}

// Every shown row's record and place within it, in list order.
std::vector<uint64_t> ShownRows(const EntryListModel& model) {
    std::vector<uint64_t> rows;
    rows.reserve(static_cast<size_t>(model.rowCount()));
    for (int row = 0; row < model.rowCount(); ++row)
        rows.push_back(uint64_t{model.RecordIndex(row)} << 32 | model.TableIndex(row));
    return rows;
}

class FindFilter : public ::testing::Test {
protected:
    void Open(uint32_t stored, uint32_t extra, uint32_t seed) {
        WriteFileBytes(dir.Path() / "SHvg.PFF", RandomArchive(stored, extra, seed));
        main.Open((dir.Path() / "SHvg.PFF").string());
        ASSERT_TRUE(main.IsOpen());
        typed.Fill(&main, nullptr);
    }
    // The rows of a model given only this filter, after the same sort.
    std::vector<uint64_t> OneShot(const std::string& filter, const char* sort) {
        EntryListModel once;
        once.Fill(&main, nullptr);
        if (sort)
            once.Sort(sort);
        once.SetFilter(filter);
        return ShownRows(once);
    }
    // Types each filter in turn into the model, checking each step.
    void Type(const std::vector<std::string>& filters, const char* sort = nullptr) {
        for (const std::string& filter : filters) {
            SCOPED_TRACE("filter \"" + filter + "\"");
            typed.SetFilter(filter);
            ASSERT_EQ(ShownRows(typed), OneShot(filter, sort));
        }
    }
    TempDir dir;
    tPFFFile main;
    EntryListModel typed;
};

// The names of the records that a filter shows are those NameMatchesFilter
// passes, in table order, so the one-shot filter that the others are measured
// by is itself right.
TEST_F(FindFilter, OneShotFilterShowsExactlyTheMatchingNames) {
    Open(3000, 40, 1);
    for (const std::string filter : {"a", "A.B", "*", "*7", "a*", "?", "*.?", "b?0*x", "_"}) {
        SCOPED_TRACE(filter);
        EntryListModel once;
        once.Fill(&main, nullptr);
        once.SetFilter(filter);
        std::vector<uint32_t> expected;
        for (uint32_t record = 0; record < once.RecordCount(); ++record)
            if (NameMatchesFilter(ShownName(once.RecordRow(record)), filter))
                expected.push_back(record);
        std::vector<uint32_t> shown;
        for (int row = 0; row < once.rowCount(); ++row)
            if (shown.empty() || shown.back() != once.RecordIndex(row))
                shown.push_back(once.RecordIndex(row));
        EXPECT_EQ(shown, expected);
    }
}

TEST_F(FindFilter, GrowingAndShrinkingTextShowsWhatItWouldAlone) {
    Open(5000, 25, 2);
    Type({"a", "a0", "a0.", "a0.B", "a0.Bx", "a0.B", "a0.", "a0", "a", "", "7", "70", "b70", ""});
}

TEST_F(FindFilter, GrowingAndShrinkingPatternsShowWhatTheyWouldAlone) {
    Open(5000, 25, 3);
    Type({"*",   "*7",   "*7.", "*7.a", "*7.", "*7", "*",   "",   "a*",
          "a*b", "a*b?", "a*b", "a*",   "?",   "??", "???", "?",  "*?*",
          "*.*", "*.*x", "",    "B",    "B*",  "*B", "x.?", "x.", "x"});
}

// Jumps between unrelated filters, a text that becomes a literal part of a
// pattern and a pattern typed back to a text.
TEST_F(FindFilter, UnrelatedAndMixedFiltersShowWhatTheyWouldAlone) {
    Open(5000, 0, 4);
    Type({"ab", "*ab*", "x*ab?", "ab", "b", "*b.", "0?x", "0", "*", "**", "*a**", "A", "a.b", "?"});
}

TEST_F(FindFilter, FiltersAfterASortShowWhatTheyWouldAloneInTheSortedOrder) {
    Open(5000, 30, 5);
    Type({"a", "a0"});
    ASSERT_TRUE(typed.Sort("emaN"));
    Type({"a0", "a", "a.", "*", "*.", ""}, "emaN");
}

// Long enough that a search runs in parts side by side; random filters,
// each typed from the one before or not.
TEST_F(FindFilter, RandomKeystrokesOverALongTableShowWhatTheyWouldAlone) {
    Open(600000, 1000, 6);
    std::mt19937 random(7);
    const std::string keys = "aB07._x*?";
    std::string filter;
    std::vector<std::string> filters;
    for (int step = 0; step < 40; ++step) {
        const unsigned roll = random() % 10;
        if (roll < 6 && filter.size() < 6)
            filter += keys[random() % keys.size()];
        else if (roll < 9 && !filter.empty())
            filter.pop_back();
        else
            filter = std::string(1, keys[random() % keys.size()]);
        filters.push_back(filter);
    }
    Type(filters);
}

// Sorted in parts side by side and merged, a long list is still the stable
// sort of its names both ways: equal names (many here), names that begin as
// others do, a stored name that is "<Empty space>" without its last letter.
TEST_F(FindFilter, SortByNameOfALongTableIsTheStableSortOfTheNames) {
    std::string table;
    std::mt19937 random(8);
    const uint32_t stored = 600000;
    for (uint32_t i = 0; i < stored; ++i) {
        std::string name(random() % 4, 'a');
        for (char& c : name)
            c = "aB\xE9."[random() % 4];
        if (i % 1000 == 0)
            name = "<Empty space";
        table += PffRecord(random() % 9 == 0 ? 1 : 0, i, 0, 0, name);
    }
    WriteFileBytes(dir.Path() / "SHvg.PFF", PffHeader(stored + 7, 20) + table);
    main.Open((dir.Path() / "SHvg.PFF").string());
    ASSERT_TRUE(main.IsOpen());
    typed.Fill(&main, nullptr);
    for (const bool descending : {false, true}) {
        SCOPED_TRACE(descending ? "downwards" : "upwards");
        std::vector<uint32_t> expected(typed.RecordCount());
        std::iota(expected.begin(), expected.end(), 0u);
        std::stable_sort(expected.begin(), expected.end(), [&](uint32_t a, uint32_t b) {
            const ListedRow rowA = typed.RecordRow(a), rowB = typed.RecordRow(b);
            const std::string_view x = ShownName(rowA), y = ShownName(rowB);
            return descending ? y < x : x < y;
        });
        ASSERT_TRUE(typed.Sort(descending ? "emaN" : "Name"));
        std::vector<uint32_t> sorted;
        for (int row = 0; row < typed.rowCount(); ++row)
            if (sorted.empty() || sorted.back() != typed.RecordIndex(row))
                sorted.push_back(typed.RecordIndex(row));
        // Downwards starts from the upward order, where equal names stand
        // in table order still.
        EXPECT_EQ(sorted, expected);
    }
}

struct NarrowCase {
    const char* title;
    const char* wider;
    const char* narrower;
    bool narrows;
};

class FilterNarrowing : public ::testing::TestWithParam<NarrowCase> {};

TEST_P(FilterNarrowing, TellsWhetherTheWiderFilterHoldsEveryMatch) {
    EXPECT_EQ(FilterNarrows(GetParam().wider, GetParam().narrower), GetParam().narrows);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FilterNarrowing,
    ::testing::Values(NarrowCase{"TextTypedLonger", "wa", "wav", true},
                      NarrowCase{"TextInsideALongerText", "av", "wav", true},
                      NarrowCase{"TextInOtherCase", "WA", "xwa", true},
                      NarrowCase{"TextNotInTheNewText", "wav", "wa", false},
                      NarrowCase{"TextAsALiteralPartOfAPattern", "wav", "*.wav", true},
                      NarrowCase{"TextAcrossAQuestionMark", "a.w", "*a?w", false},
                      NarrowCase{"PatternTypedOn", "*7", "*7.", true},
                      NarrowCase{"PatternCutShort", "*7.", "*7", false},
                      NarrowCase{"PatternEndingInAStarTypedOn", "a*", "a*b", true},
                      NarrowCase{"PatternToText", "*a", "ab", false},
                      NarrowCase{"OnlyStarsHoldEverything", "**", "x", true},
                      NarrowCase{"EmptyHoldsEverything", "", "?", true}),
    [](const auto& info) { return std::string(info.param.title); });

} // namespace
