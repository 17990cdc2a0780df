#include "PingStatistics.h"

#include <gtest/gtest.h>

#include <vector>

namespace tervane {
namespace {

// One outcome per request: a reply time in milliseconds, -1 for none, -2 for
// an error message in its place.
struct StatisticsCase {
  std::vector<int> outcomes;
  std::string text;
};

class PingStatisticsTest : public ::testing::TestWithParam<StatisticsCase> {};

TEST_P(PingStatisticsTest, OneLineWithTheFigures) {
  PingStatistics statistics;
  for (int outcome : GetParam().outcomes) {
    if (outcome == -2)
      statistics.AddError();
    else if (outcome < 0)
      statistics.AddLost();
    else
      statistics.AddReply(static_cast<std::uint32_t>(outcome));
  }
  EXPECT_EQ(statistics.Text(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PingStatisticsTest,
    ::testing::Values(
        StatisticsCase{{}, "Sent = 0, Received = 0, Lost = 0 (0% loss)"},
        StatisticsCase{{-1, -1}, "Sent = 2, Received = 0, Lost = 2 (100% loss)"},
        StatisticsCase{{3, 0, 1, 1, -1},
                       "Sent = 5, Received = 4, Lost = 1 (20% loss), Minimum = 0ms, Maximum = 3ms, Average = 1ms"},
        // Errors are lost requests, counted on their own as well.
        StatisticsCase{{-2, -1, -2}, "Sent = 3, Received = 0, Errors = 2, Lost = 3 (100% loss)"},
        StatisticsCase{{-2, 4, 6, -2},
                       "Sent = 4, Received = 2, Errors = 2, Lost = 2 (50% loss), Minimum = 4ms, Maximum = 6ms, "
                       "Average = 5ms"},
        // Loss and average are rounded down.
        StatisticsCase{{-1, 10, 11},
                       "Sent = 3, Received = 2, Lost = 1 (33% loss), Minimum = 10ms, Maximum = 11ms, Average = 10ms"},
        // A clock that wrapped gives large times; the sum must not wrap with it.
        StatisticsCase{{-1, 2000000000, 2000000000, 2000000000},
                       "Sent = 4, Received = 3, Lost = 1 (25% loss), Minimum = 2000000000ms, "
                       "Maximum = 2000000000ms, Average = 2000000000ms"}));

}  // namespace
}  // namespace tervane
