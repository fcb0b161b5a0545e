// The cards of a shipped machine description, built as the driver builds them, for tests of what
// the cards keep.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "vdriver/machine.h"
#include "vdriver/virtual_driver.h"

namespace orvexa::vdriver::test {

using Cards = std::vector<std::unique_ptr<VirtualGpu>>;

inline MachineDescription ShippedMachine(const std::string& name) {
    LoadedMachine loaded =
        LoadMachineFile(std::string(ORVEXA_PROGRAM_DIR) + "/machines/" + name + ".json");
    EXPECT_TRUE(loaded.machine) << loaded.error;
    return loaded.machine ? std::move(*loaded.machine) : MachineDescription{};
}

// Cards as described; `machine` must outlive them.
inline Cards FreshCards(const MachineDescription& machine) {
    Cards cards;
    for (const GpuDescription& gpu : machine.gpus) {
        auto card = std::make_unique<VirtualGpu>(gpu);
        for (const I2cDeviceDescription& device : gpu.devices) {
            std::string error;
            card->devices.push_back(MakeI2cDevice(device, DeviceContext{card->model}, error));
        }
        cards.push_back(std::move(card));
    }
    return cards;
}

// Card 1 tuned the way a program would: power limit, manual fan, graphics offset, a register.
inline void Tune(VirtualGpu& card) {
    card.model.SetPowerPolicy(0, {110'000, 1});
    card.model.SetManualFanLevel(65.0);
    card.model.ClockControls().graphicsDeltaKhz = 100'000;
    card.devices.front()->Poke(0x30, 0xA5);
}

inline void ExpectTuned(const VirtualGpu& card) {
    EXPECT_EQ(card.model.PowerPolicies()[0].limitPercentX1000, 110'000U);
    EXPECT_EQ(card.model.PowerPolicies()[0].flags, 1U);
    EXPECT_EQ(card.model.ManualFanLevel(), 65.0);
    EXPECT_EQ(card.model.ClockControls().graphicsDeltaKhz, 100'000);
    EXPECT_EQ(card.devices.front()->Peek(0x30), 0xA5);
}

inline void ExpectAsDescribed(const VirtualGpu& card, const VirtualGpu& described) {
    EXPECT_EQ(card.model.PowerPolicies()[0].limitPercentX1000,
              described.model.PowerPolicies()[0].limitPercentX1000);
    EXPECT_EQ(card.model.ManualFanLevel(), std::nullopt);
    EXPECT_EQ(card.model.ClockControls().graphicsDeltaKhz, 0);
    EXPECT_EQ(card.devices.front()->Peek(0x30), described.devices.front()->Peek(0x30));
}

}  // namespace orvexa::vdriver::test
