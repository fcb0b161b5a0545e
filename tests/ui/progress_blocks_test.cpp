#include "ui/progress_blocks.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvexa::ui {
namespace {

struct BlocksCase {
    int width;
    int lower;
    int upper;
    int position;
    std::vector<int> lefts;
};

void PrintTo(const BlocksCase& c, std::ostream* out) {
    *out << "width " << c.width << ", " << c.lower << " to " << c.upper << " at " << c.position;
}

class ProgressBlocks : public testing::TestWithParam<BlocksCase> {};

TEST_P(ProgressBlocks, BlocksFollowThePositionsShareOfTheBar) {
    const BlocksCase& c = GetParam();
    EXPECT_EQ(ProgressBlockLefts(c.width, c.lower, c.upper, c.position), c.lefts);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProgressBlocks,
    testing::Values(BlocksCase{101, 0, 100, 0, {}},        // nothing at 0
                    BlocksCase{101, 5, 5, 3, {}},          // nor for an empty range
                    BlocksCase{101, 0, 100, 1, {1}},       // the first block shows at once
                    BlocksCase{101, 0, 100, 9, {1}},       // 9 px: block 1..9 does not end left
                    BlocksCase{101, 0, 100, 10, {1, 12}},  // 10 px: it does
                    BlocksCase{101, 0, 100, 50, {1, 12, 23, 34, 45}},
                    // The block at 89 ends at 97, left of 100: one more starts on the last pixel.
                    BlocksCase{101, 0, 100, 100, {1, 12, 23, 34, 45, 56, 67, 78, 89, 100}},
                    // Beyond the range the blocks stop at the bar's end.
                    BlocksCase{101, 0, 100, 1000, {1, 12, 23, 34, 45, 56, 67, 78, 89, 100}},
                    BlocksCase{1, 0, 100, 50, {}}));

}  // namespace
}  // namespace orvexa::ui
