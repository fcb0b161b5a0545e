// The reader thread: a round runs off the asking thread, its result arrives only through the
// poster, a tick during a round is skipped, and re-enumeration waits for an idle reader.
#include "monitor/refresh_reader.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "gpu_table_fixture.h"
#include "posted_calls.h"

namespace orvexa {
namespace {

// Holds a round inside its fan rule until the test opens it.
class RoundHold {
  public:
    // Blocks only the pass for GPU 0: it signals entry, then waits for Open, so the round stays in
    // progress while the test probes the reader. Each promise can be set once, so one RoundHold
    // holds a single round.
    std::function<void(GpuIndex, GpuReadout&)> Hook() {
        return [this](GpuIndex gpu, GpuReadout&) {
            if (gpu != 0) {
                return;
            }
            entered_.set_value();
            opened_.get_future().wait();
        };
    }
    // A promise hands out its future only once, so WaitUntilHeld may be called a single time.
    void WaitUntilHeld() { entered_.get_future().wait(); }
    void Open() { opened_.set_value(); }

  private:
    std::promise<void> entered_;
    std::promise<void> opened_;
};

class RefreshReaderTest : public test::GpuTableFixture {
  protected:
    // The round is emplaced after BuildTable because its services point at the fixture's table;
    // tickCount always returns 0 here.
    void SetUp() override {
        BuildTable(test::Shipped("demo"));
        RefreshServices services;
        services.table = &Table();
        services.tickCount = [] { return 0U; };
        round_.emplace(services);
    }
    void TearDown() override {
        // The reader is destroyed before the fixture's own teardown, so it no longer runs rounds
        // against the table being torn down.
        reader_.reset();
        test::GpuTableFixture::TearDown();
    }

    void StartReader() {
        // The first callback queues the round's call and signals DeliverRound. The second records
        // the result and the thread it runs on, which is whichever thread runs the posted calls.
        reader_.emplace(
            *round_,
            [this](std::function<void()> call) {
                posted_.Post(std::move(call));
                roundPosted_.set_value();
            },
            [this](const RefreshResult& result) {
                deliveredOn_ = std::this_thread::get_id();
                delivered_.push_back(result);
            });
    }
    // Waits for the round asked for to be posted, then runs the posted calls here.
    void DeliverRound() {
        roundPosted_.get_future().wait();
        // A fresh promise lets the next round signal again, since a promise can be satisfied only
        // once.
        roundPosted_ = {};
        posted_.RunAll();
    }

    std::optional<RefreshRound> round_;
    test::PostedCalls posted_;
    std::promise<void> roundPosted_;
    std::vector<RefreshResult> delivered_;
    std::thread::id deliveredOn_;
    std::optional<RefreshReader> reader_;
};

TEST_F(RefreshReaderTest, ATickDuringARoundIsSkippedAndTheRoundArrivesThroughThePoster) {
    StartReader();
    RoundHold hold;
    RefreshSnapshot snapshot;
    snapshot.afterFanReading = hold.Hook();

    ASSERT_EQ(reader_->RequestRound(snapshot), RefreshReader::Request::Started);
    hold.WaitUntilHeld();
    // The hold keeps GPU 0's fan step blocked, so the round is still in progress for every check
    // up to Open.
    EXPECT_FALSE(reader_->Idle());
    EXPECT_EQ(reader_->RequestRound(RefreshSnapshot{}),
              RefreshReader::Request::SkippedWhileRunning);
    bool reenumerated = false;
    EXPECT_FALSE(reader_->RunWhileIdle([&] { reenumerated = true; }));
    EXPECT_FALSE(reenumerated);
    // Nothing is posted while the round is held, so no result can reach the test early.
    EXPECT_EQ(posted_.Count(), 0U);

    hold.Open();
    DeliverRound();
    ASSERT_EQ(delivered_.size(), 1U) << "the skipped tick was not queued";
    EXPECT_EQ(deliveredOn_, std::this_thread::get_id());
    EXPECT_EQ(delivered_[0].gpuCount, 2);
}

TEST_F(RefreshReaderTest, ReenumerationRunsOnlyWhenIdleAndKeepsTicksOutMeanwhile) {
    StartReader();
    ASSERT_EQ(reader_->RequestRound(RefreshSnapshot{}), RefreshReader::Request::Started);
    DeliverRound();
    ASSERT_TRUE(reader_->Idle());

    RefreshReader::Request duringWork = RefreshReader::Request::Started;
    EXPECT_TRUE(reader_->RunWhileIdle([&] {
        Table().Reenumerate();
        // This request, made inside the idle-only work, is skipped: the reader counts as busy
        // while that work runs.
        duringWork = reader_->RequestRound(RefreshSnapshot{});
    }));
    EXPECT_EQ(duringWork, RefreshReader::Request::SkippedWhileRunning);

    ASSERT_EQ(reader_->RequestRound(RefreshSnapshot{}), RefreshReader::Request::Started);
    DeliverRound();
    EXPECT_EQ(delivered_.size(), 2U);
}

TEST_F(RefreshReaderTest, AStoppedReaderRefusesRounds) {
    StartReader();
    reader_->Stop();
    EXPECT_EQ(reader_->RequestRound(RefreshSnapshot{}), RefreshReader::Request::Stopped);
    EXPECT_FALSE(reader_->RunWhileIdle([] {}));
    // A second Stop on a stopped reader must be harmless.
    reader_->Stop();
}

}  // namespace
}  // namespace orvexa
