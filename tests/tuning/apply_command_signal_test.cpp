// `orvexactl apply` under SIGINT or SIGTERM: the GPU being written is finished, the next one is
// left alone, and the command reports what it wrote and exits 2.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/cli/tuning_command.h"
#include "gpu_table_fixture.h"
#include "recording_prompt.h"
#include "vdriver_control.h"

namespace orvexa {
namespace {

constexpr std::uint32_t kSetPstates20Id = 0x0F4DAE6Bu;

class ApplyCommandSignals : public test::GpuTableFixture,
                            public ::testing::WithParamInterface<int> {};

TEST_P(ApplyCommandSignals, FinishTheGpuBeingWrittenAndStopBeforeTheNext) {
    BuildTable(std::string(ORVEXA_PROGRAM_DIR) + "/machines/demo.json");
    CaptureDiagnostics();
    ovd_clear_events();
    cli::TuningRequest request;
    request.allGpus = true;
    request.assumeYes = true;
    request.coreOffsetMhz = 50;
    test::RecordingPrompt prompt;
    std::ostringstream out;
    std::ostringstream err;
    ovd_hold_calls(kSetPstates20Id, 1);  // GPU 0's first clock offset, on the apply thread
    int exitCode = -1;
    std::thread command(
        [&] { exitCode = cli::RunTuningRequest(request, Table(), prompt, out, err); });
    while (ovd_held_count(kSetPstates20Id) == 0) {
        std::this_thread::yield();
    }
    ASSERT_EQ(std::raise(GetParam()), 0);
    ovd_hold_calls(kSetPstates20Id, 0);
    command.join();

    EXPECT_EQ(exitCode, 2);
    EXPECT_THAT(err.str(), ::testing::HasSubstr("apply stopped by a signal; written: GPU 0\n"));
    std::vector<std::string> clockWrites;
    for (const std::string& line : test::DriverEvents()) {
        if (line.rfind("call 0x0f4dae6b", 0) == 0 || line.rfind("call 0x34c0b13d", 0) == 0) {
            clockWrites.push_back(line);
        }
    }
    EXPECT_THAT(clockWrites, ::testing::Contains("call 0x34c0b13d gpu=0 status=0"));
    for (const std::string& line : clockWrites) {
        EXPECT_EQ(line.find(" gpu=1 "), std::string::npos) << line;
    }
    // The handler is gone with the apply: the default action would end this test, so only check
    // that the one before it is back.
    void (*const previous)(int) = std::signal(GetParam(), SIG_IGN);
    EXPECT_NE(previous, SIG_IGN);
    std::signal(GetParam(), previous);
}

INSTANTIATE_TEST_SUITE_P(InterruptAndTerminate, ApplyCommandSignals,
                         ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return param.param == SIGINT ? std::string("Interrupt")
                                                          : std::string("Terminate");
                         });

}  // namespace
}  // namespace orvexa
