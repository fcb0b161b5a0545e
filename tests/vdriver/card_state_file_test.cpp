// The cards' state kept between program runs: what is written comes back whole, and a file that
// does not fit the loaded cards in every respect leaves them as described.
#include "vdriver/card_state_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "vdriver/machine.h"
#include "vdriver/virtual_driver.h"

namespace orvexa::vdriver {
namespace {

using Cards = std::vector<std::unique_ptr<VirtualGpu>>;

// Every test loads the shipped demo machine and uses its own temporary folder, which is removed
// afterwards.
class CardStateFile : public ::testing::Test {
  protected:
    void SetUp() override {
        LoadedMachine loaded =
            LoadMachineFile(std::string(ORVEXA_PROGRAM_DIR) + "/machines/demo.json");
        ASSERT_TRUE(loaded.machine) << loaded.error;
        machine_ = std::move(*loaded.machine);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // Builds the cards as the description gives them, creating each card's I2C devices against
    // that card's model.
    [[nodiscard]] Cards Fresh() const {
        Cards cards;
        for (const GpuDescription& gpu : machine_.gpus) {
            auto card = std::make_unique<VirtualGpu>(gpu);
            for (const I2cDeviceDescription& device : gpu.devices) {
                std::string error;
                card->devices.push_back(MakeI2cDevice(device, DeviceContext{card->model}, error));
            }
            cards.push_back(std::move(card));
        }
        return cards;
    }

    // A card 1 that has been tuned: power limit, manual fan, graphics offset and a register.
    [[nodiscard]] Cards Tuned() const {
        // Only card 1 is changed, so card 0 can show that untouched cards stay as described after
        // a restore.
        Cards cards = Fresh();
        VirtualGpu& card = *cards[1];
        card.model.SetPowerPolicy(0, {110'000, 1});
        card.model.SetManualFanLevel(65.0);
        card.model.ClockControls().graphicsDeltaKhz = 100'000;
        // The first device of card 1 gets 0xA5 in register 0x30, which is read back with Peek
        // after the restore.
        card.devices.front()->Poke(0x30, 0xA5);
        return cards;
    }

    MachineDescription machine_;
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folders.
    std::filesystem::path folder_ = std::filesystem::temp_directory_path() /
                                    ("orvexa-card-state-" + std::to_string(::getpid()));
    std::string file_ = (folder_ / "demo.json").string();
};

TEST_F(CardStateFile, WhatWasWrittenComesBackOnTheNextRun) {
    // Saving from tuned cards and restoring into fresh ones stands for one program run followed by
    // the next.
    ASSERT_TRUE(SaveCardState(file_, "demo", Tuned()));
    Cards next = Fresh();
    ASSERT_TRUE(RestoreCardState(file_, "demo", next));
    const VirtualGpu& card = *next[1];
    EXPECT_EQ(card.model.PowerPolicies()[0].limitPercentX1000, 110'000U);
    EXPECT_EQ(card.model.PowerPolicies()[0].flags, 1U);
    EXPECT_EQ(card.model.ManualFanLevel(), 65.0);
    EXPECT_EQ(card.model.ClockControls().graphicsDeltaKhz, 100'000);
    EXPECT_EQ(card.devices.front()->Peek(0x30), 0xA5);
    EXPECT_EQ(next[0]->model.ManualFanLevel(), std::nullopt) << "card 0 stays automatic";
}

TEST_F(CardStateFile, AFileThatDoesNotFitLeavesTheCardsAsDescribed) {
    struct Case {
        const char* what;
        std::string text;  // empty: the tuned cards saved for another machine
    };
    const std::vector<Case> cases{
        {"another machine", ""},
        {"not JSON", "{ \"format\": 1, \"machine\": \"demo\", \"gpus\": [ "},
        {"one card short", R"({ "format": 1, "machine": "demo", "gpus": [] })"},
        {"another format", R"({ "format": 2, "machine": "demo", "gpus": [] })"},
        {"a field of the wrong type", R"({ "format": "1", "machine": "demo", "gpus": [] })"},
    };
    for (const Case& c : cases) {
        // An empty text means a valid file, but saved for family_boost1, which a restore for demo
        // must refuse.
        if (c.text.empty()) {
            ASSERT_TRUE(SaveCardState(file_, "family_boost1", Tuned()));
        } else {
            // Truncating drops whatever the previous case left in the file.
            std::ofstream(file_, std::ios::trunc) << c.text;
        }
        Cards next = Fresh();
        // After each refusal card 1 must still have the described automatic fan and a zero
        // graphics delta.
        EXPECT_FALSE(RestoreCardState(file_, "demo", next)) << c.what;
        EXPECT_EQ(next[1]->model.ManualFanLevel(), std::nullopt) << c.what;
        EXPECT_EQ(next[1]->model.ClockControls().graphicsDeltaKhz, 0) << c.what;
    }
}

// A fan level outside 0-100 on one card: no card takes anything, not even the others' values.
TEST_F(CardStateFile, OneBadCardKeepsEveryCardAsDescribed) {
    // The saved text is edited so card 1's fan level becomes 650, outside 0-100. The search relies
    // on the writer's compact spelling "manualFanLevel":65.0.
    ASSERT_TRUE(SaveCardState(file_, "demo", Tuned()));
    std::ifstream in(file_);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string fan = "\"manualFanLevel\":65.0";
    const auto at = text.find(fan);
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, fan.size(), "\"manualFanLevel\":650.0");
    std::ofstream(file_, std::ios::trunc) << text;
    Cards next = Fresh();
    EXPECT_FALSE(RestoreCardState(file_, "demo", next));
    // The power limit in the file is valid, yet it must not be applied: one invalid card makes the
    // restore apply nothing.
    EXPECT_EQ(next[1]->model.PowerPolicies()[0].limitPercentX1000,
              Fresh()[1]->model.PowerPolicies()[0].limitPercentX1000);
}

// A path in ORVEXA_VDRIVER_STATE is used as given, and "off" gives an empty path. Without that
// variable, the file goes under XDG_RUNTIME_DIR/orvexa-vdriver with the machine file's base name.
// With neither variable the path is empty. The test ends with "off" set, so saving stays off for
// the rest of the process.
TEST_F(CardStateFile, TheStateFileIsNamedByTheEnvironment) {
    ::setenv("ORVEXA_VDRIVER_STATE", "/some/where.json", 1);
    EXPECT_EQ(CardStatePath("demo"), "/some/where.json");
    ::setenv("ORVEXA_VDRIVER_STATE", "off", 1);
    EXPECT_EQ(CardStatePath("demo"), "");
    ::unsetenv("ORVEXA_VDRIVER_STATE");
    ::setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
    EXPECT_EQ(CardStatePath("/opt/machines/demo.json"), "/run/user/1000/orvexa-vdriver/demo.json");
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(CardStatePath("demo"), "");
    ::setenv("ORVEXA_VDRIVER_STATE", "off", 1);
}

}  // namespace
}  // namespace orvexa::vdriver
