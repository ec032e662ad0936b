// Nearest-neighbour scaling: which input rows and columns are taken, the run lengths of
// expansions, the one-bit masks (including the uneven entries of the triple table), the
// vertical merge of one-bit rows and the factory's answers on equal and invalid sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "image/color/gray_models.h"
#include "image/data_model.h"
#include "support/session_fixture.h"
#include "support/test_providers.h"
#include "transform/resample_factory.h"
#include "transform/scale_filter.h"

using namespace Imgo;
using ImgoTest::GeneratedRows;

namespace {

std::vector<std::vector<unsigned char>> allRows(RowProviderInterface& p)
{
    std::vector<std::vector<unsigned char>> rows;
    DataBuffer row(p.bytesPerRow());
    while (p.rowsRemaining() > 0) {
        p.getNextRow(row);
        rows.emplace_back(row.data(), row.data() + p.bytesPerRow());
    }
    return rows;
}

// Row r, column x holds x (8-bit), or each byte of row r is r by default.
GeneratedRows* columnIndices(const DataModel& model, Size size)
{
    return new GeneratedRows(model, size, [](int, unsigned char* bytes, int n) {
        for (int i = 0; i < n; ++i)
            bytes[i] = static_cast<unsigned char>(i);
    });
}

// One-bit rows from strings of '0' and '1', one string per row.
GeneratedRows* bits(const std::vector<std::string>& rows)
{
    const int width = int(rows[0].size());
    return new GeneratedRows(BitonalModel(), Size(width, int(rows.size())), [rows](int y, unsigned char* bytes, int n) {
        std::memset(bytes, 0, size_t(n));
        for (size_t x = 0; x < rows[size_t(y)].size(); ++x)
            if (rows[size_t(y)][x] == '1')
                bytes[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
    });
}

std::string bitString(const std::vector<unsigned char>& row, int width)
{
    std::string s;
    for (int x = 0; x < width; ++x)
        s += (row[size_t(x / 8)] & (0x80 >> (x % 8))) != 0 ? '1' : '0';
    return s;
}

}  // namespace

class ScaleFilter : public ::testing::Test {
protected:
    ImgoTest::ScopedSession session;
    const RgbGrayModel gray;
};

TEST_F(ScaleFilter, RowsTakenByRoundingAndClampedToTheLastRow)
{
    struct Case {
        int in, out;
        std::vector<unsigned char> rows;
    };
    const Case cases[] = {
        {10, 4, {0, 3, 5, 8}},
        {3, 7, {0, 0, 1, 1, 2, 2, 2}},
        {5, 5, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        Scale scale(new GeneratedRows(gray, Size(3, c.in)), Size(2, c.out));
        ASSERT_TRUE(scale.isValid());
        std::vector<unsigned char> got;
        for (const auto& row : allRows(scale))
            got.push_back(row[0]);
        EXPECT_EQ(got, c.rows) << c.in << " -> " << c.out;
    }
}

TEST_F(ScaleFilter, ColumnsOfShrinkingAndRunsOfExpanding)
{
    struct Case {
        int in, out;
        bool expanding;
        std::vector<int> table;
        std::vector<unsigned char> row;
    };
    const Case cases[] = {
        {4, 10, true, {3, 2, 3, 2}, {0, 0, 0, 1, 1, 2, 2, 2, 3, 3}},
        {10, 4, false, {0, 3, 5, 8}, {0, 3, 5, 8}},
        {4, 6, false, {0, 1, 1, 2, 3, 3}, {0, 1, 1, 2, 3, 3}},
    };
    for (const Case& c : cases) {
        Scale scale(columnIndices(gray, Size(c.in, 2)), Size(c.out, 2));
        const RowPixel* scaler = scale.rowScaler();
        ASSERT_NE(scaler, nullptr);
        EXPECT_EQ(scaler->expanding(), c.expanding);
        EXPECT_EQ(std::vector<int>(scaler->table(), scaler->table() + c.table.size()), c.table);
        const auto rows = allRows(scale);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(std::vector<unsigned char>(rows[1].begin(), rows[1].begin() + c.out), c.row) << c.in << " -> " << c.out;
    }
}

TEST_F(ScaleFilter, WidePixelsMoveWhole)
{
    // 64-bit pixels whose bytes all hold the column: a pixel split across columns shows.
    // 3 -> 7 expands (runs 2, 3, 2).
    const DataModel wide(DataModelAttributes::UnsignedInteger, DataModelAttributes::Bits64, 64);
    auto* input = new GeneratedRows(wide, Size(3, 1), [](int, unsigned char* bytes, int n) {
        for (int i = 0; i < n; ++i)
            bytes[i] = static_cast<unsigned char>(i / 8);
    });
    Scale scale(input, Size(7, 1));
    auto row = allRows(scale).at(0);
    row.resize(56);
    std::vector<unsigned char> want;
    for (int c : {0, 0, 1, 1, 1, 2, 2})
        want.insert(want.end(), 8, static_cast<unsigned char>(c));
    EXPECT_EQ(row, want);
}

TEST_F(ScaleFilter, OneBitShrinkUsesPairMasksDownToHalfAndTriplesBelow)
{
    {
        Scale half(bits({"0100000000000000"}), Size(8, 1));
        const auto* one = dynamic_cast<const RowPixelOne*>(half.rowScaler());
        ASSERT_NE(one, nullptr);
        EXPECT_EQ(one->masks(), RowPixelOne::kPairMasks);
        EXPECT_EQ(bitString(allRows(half).at(0), 8), "10000000");
    }
    // 16 -> 7 takes sources 0, 2, 5, 7, 9, 11, 14; source 5's mask 0x3C covers pixels 2 to 5
    // (source 11's 0x38 pixels 10 to 12) and source 14's 0x0E pixels 12 to 14.
    struct Case {
        const char* row;
        const char* want;
    };
    const Case cases[] = {
        {"0010000000000000", "0110000"},
        {"0000001000000000", "0001000"},
        {"0000000000001000", "0000011"},
        {"0000000000000001", "0000000"},
    };
    for (const Case& c : cases) {
        Scale third(bits({c.row}), Size(7, 1));
        const auto* one = dynamic_cast<const RowPixelOne*>(third.rowScaler());
        ASSERT_NE(one, nullptr);
        EXPECT_EQ(one->masks(), RowPixelOne::kTripleMasks);
        EXPECT_EQ(bitString(allRows(third).at(0), 7), c.want) << c.row;
    }
}

TEST_F(ScaleFilter, OneBitExpansionWritesRunsOfSetPixels)
{
    Scale small(bits({"101"}), Size(10, 1));
    EXPECT_EQ(bitString(allRows(small).at(0), 10), "1110000111");
    // Whole bytes of set and clear pixels, then single pixels, against the run table.
    const std::string row = "1111111100000000101101001111111110";
    Scale wide(bits({row}), Size(77, 1));
    const RowPixel* scaler = wide.rowScaler();
    ASSERT_TRUE(scaler->expanding());
    std::string want;
    for (size_t s = 0; s < row.size(); ++s)
        want.append(size_t(scaler->table()[s]), row[s]);
    ASSERT_EQ(want.size(), 77u);
    EXPECT_EQ(bitString(allRows(wide).at(0), 77), want);
}

TEST_F(ScaleFilter, OneBitRowsMergeWhenShrinkingInHeight)
{
    // 20 rows -> 4: sources 0, 5, 10, 15 and merge step 2, so between two sources only the
    // even rows count.
    struct Case {
        int setRow;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {2, {"0", "1", "0", "0"}}, {3, {"0", "0", "0", "0"}}, {4, {"0", "1", "0", "0"}},
        {5, {"0", "1", "0", "0"}}, {6, {"0", "0", "1", "0"}}, {0, {"1", "0", "0", "0"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> rows(20, "00000000");
        rows[size_t(c.setRow)] = "00010000";
        auto* input = bits(rows);
        Scale scale(input, Size(4, 4));
        EXPECT_TRUE(scale.mergesRows());
        EXPECT_EQ(scale.mergeStep(), 2);
        std::vector<std::string> got;
        for (const auto& r : allRows(scale))
            got.push_back(bitString(r, 4).find('1') != std::string::npos ? "1" : "0");
        EXPECT_EQ(got, c.want) << "row " << c.setRow;
        EXPECT_EQ(input->rowsDelivered, 16);
    }
}

TEST_F(ScaleFilter, MergeStepGrowsWithTheReduction)
{
    struct Case {
        int in, out, step;
    };
    for (const Case& c : {Case{8, 4, 1}, Case{7, 7, 0}, Case{30, 10, 2}, Case{100, 10, 2}, Case{110, 10, 5},
                          Case{1000, 10, 10}}) {
        Scale scale(bits(std::vector<std::string>(size_t(c.in), "0")), Size(1, c.out));
        EXPECT_EQ(scale.mergeStep(), c.step) << c.in << " -> " << c.out;
    }
}

TEST_F(ScaleFilter, FactoryReturnsTheInputForEqualSizesAndNullForEmptyOutput)
{
    auto* input = new GeneratedRows(gray, Size(5, 4));
    EXPECT_EQ(newScaleFilter(input, Size(5, 4)), input);
    // The invalid filter is deleted with the input it took over (the sanitizer build sees
    // a leak or a double deletion).
    EXPECT_EQ(newScaleFilter(input, Size(0, 4)), nullptr);
    // An empty input gives cleared rows of the size asked for.
    Scale empty(new GeneratedRows(gray, Size(0, 0)), Size(3, 2));
    const auto rows = allRows(empty);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0] | rows[0][2] | rows[1][1], 0);
    std::unique_ptr<RowProviderInterface> scaled(newScaleFilter(new GeneratedRows(gray, Size(5, 4)), Size(2, 2)));
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(scaled->size(), Size(2, 2));
    EXPECT_EQ(scaled->rowsRemaining(), 2);
}
