// A card's kept state as bytes: what is encoded comes back whole on a card of the same layout,
// and bytes that do not fit the card in every count and range leave it as described.
#include "vdriver/card_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "virtual_cards.h"

namespace orvexa::vdriver {
namespace {

using test::Cards;

// Each test starts from card 1 of the demo machine, tuned and then encoded into bytes_.
class CardState : public ::testing::Test {
  protected:
    void SetUp() override {
        tuned_ = test::FreshCards(machine_);
        test::Tune(*tuned_[1]);
        EncodeCardState(*tuned_[1], bytes_);
    }

    // Where the manual-fan flag sits: after the power and thermal policies with their counts.
    [[nodiscard]] std::size_t FanFlagOffset() const {
        // A 4-byte count, then 8 bytes for each power policy, then the same for the thermal
        // policies. With one of each that is 4 + 8 + 4 + 8 = 24. After the one-byte flag comes the
        // 8-byte fan level, so the clock deltas start 9 bytes past the flag.
        const LiveModel& model = tuned_[1]->model;
        return 4 + model.PowerPolicies().size() * 8 + 4 + model.ThermalPolicies().size() * 8;
    }

    MachineDescription machine_ = test::ShippedMachine("demo");
    Cards tuned_;
    std::vector<std::uint8_t> bytes_;
};

TEST_F(CardState, WhatWasEncodedComesBackOnAnotherCardOfTheSameLayout) {
    // EncodedCardSize predicts the encoded length exactly.
    EXPECT_EQ(bytes_.size(), EncodedCardSize(*tuned_[1]));
    Cards next = test::FreshCards(machine_);
    ASSERT_TRUE(DecodeCardState(bytes_, *next[1]));
    test::ExpectTuned(*next[1]);
    std::vector<std::uint8_t> again;
    EncodeCardState(*next[1], again);
    // Encoding the decoded card again gives the same bytes, so decoding keeps everything that was
    // encoded.
    EXPECT_EQ(again, bytes_);
}

TEST_F(CardState, BytesThatDoNotFitLeaveTheCardAsDescribed) {
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&, std::size_t fanFlag)> spoil;
    };
    // Each case breaks one rule: the length, the power count in the first byte, the flag byte, the
    // double right after it, the 32-bit value 16 bytes into the clock deltas, or the byte just
    // before the last kCardDeviceRegisters register bytes.
    const std::vector<Case> cases{
        {"one byte short", [](auto& b, std::size_t) { b.pop_back(); }},
        {"one byte more", [](auto& b, std::size_t) { b.push_back(0); }},
        {"no bytes", [](auto& b, std::size_t) { b.clear(); }},
        {"another power policy count", [](auto& b, std::size_t) { b[0] += 1; }},
        {"a fan flag that is neither 0 nor 1", [](auto& b, std::size_t at) { b[at] = 2; }},
        {"a fan level of 650 %",
         [](auto& b, std::size_t at) {
             const double level = 650.0;
             std::memcpy(&b[at + 1], &level, sizeof level);
         }},
        {"an over-voltage of 101 %",
         [](auto& b, std::size_t at) {
             const std::uint32_t percent = 101;
             std::memcpy(&b[at + 9 + 16], &percent, sizeof percent);
         }},
        {"the last device at another address",
         [](auto& b, std::size_t) { b[b.size() - kCardDeviceRegisters - 1] ^= 0x01; }},
    };
    // A separate fresh set that the refused card is compared against.
    const Cards described = test::FreshCards(machine_);
    for (const Case& c : cases) {
        // Each case spoils its own copy, so the damage of one case does not carry into the next.
        std::vector<std::uint8_t> spoilt = bytes_;
        c.spoil(spoilt, FanFlagOffset());
        Cards next = test::FreshCards(machine_);
        EXPECT_FALSE(DecodeCardState(spoilt, *next[1])) << c.what;
        test::ExpectAsDescribed(*next[1], *described[1]);
    }
}

// Values the card itself could never have taken: each breaks one of its own limits, and the whole
// state is ignored rather than wrapped or put back in part.
TEST_F(CardState, ValuesBeyondTheCardsLimitsLeaveItAsDescribed) {
    const LiveModel& model = tuned_[1]->model;
    const std::size_t power = 4;
    const std::size_t thermal = power + model.PowerPolicies().size() * 8 + 4;
    const std::size_t deltas = FanFlagOffset() + 9;
    // The deltas block is 20 bytes and is followed by a count and 12 bytes per lock. A further
    // count precedes the curve offsets at 4 bytes each, and another count precedes the level
    // voltages.
    const std::size_t curve = deltas + 20 + 4 + model.ClockControls().locks.size() * 12 + 4;
    const std::size_t levels = curve + model.ClockControls().curveOffsetsKhz.size() * 4 + 4;
    struct Case {
        const char* what;
        std::size_t at;
        std::int64_t value;  // written as 32 bits
    };
    std::vector<Case> cases{
        {"a power limit beyond the policy's maximum", power,
         std::int64_t{model.Power().powerPolicies[0].maxPercentX1000} + 1},
        {"a power limit of 0", power, 0},
        {"a thermal limit below the policy's minimum", thermal,
         std::int64_t{model.Power().thermalPolicies[0].minLimit} - 1},
        {"a graphics clock delta beyond its range", deltas,
         std::int64_t{model.Clocks().graphicsDeltaKhz.maximum} + 1},
        {"a memory clock delta of -2^31", deltas + 4, std::numeric_limits<std::int32_t>::min()},
    };
    // The curve and level-voltage cases are added only when the demo card has such entries;
    // otherwise their offsets would point past the data they are meant to change.
    if (!model.ClockControls().curveOffsetsKhz.empty()) {
        cases.push_back({"a curve offset beyond its domain's range", curve,
                         std::int64_t{model.Clocks().curveGraphicsDeltaKhz.maximum} + 1});
    }
    if (!model.ClockControls().levelVoltagesMv.empty()) {
        // 0xFFFFFFFF must be refused rather than wrapped, and 3000 mV must be refused as a plain
        // value out of range.
        cases.push_back({"a level voltage of 4294967295 mV", levels, 0xFFFFFFFF});
        cases.push_back({"a level voltage of 3000 mV", levels, 3000});
    }
    // The first cases write the first power and thermal limits, so at least one of each must
    // exist.
    ASSERT_GE(model.PowerPolicies().size(), 1U);
    ASSERT_GE(model.ThermalPolicies().size(), 1U);
    const Cards described = test::FreshCards(machine_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> spoilt = bytes_;
        // The cast keeps the low 32 bits, so INT32_MIN and 0xFFFFFFFF are written with their exact
        // bit patterns.
        const auto bits = static_cast<std::uint32_t>(c.value);
        // Guards the memcpy against writing past the end of the bytes.
        ASSERT_LE(c.at + sizeof bits, spoilt.size());
        std::memcpy(&spoilt[c.at], &bits, sizeof bits);
        Cards next = test::FreshCards(machine_);
        EXPECT_FALSE(DecodeCardState(spoilt, *next[1]));
        test::ExpectAsDescribed(*next[1], *described[1]);
    }
}

TEST_F(CardState, TheFingerprintTellsLayoutsApart) {
    const MachineDescription other = test::ShippedMachine("family_boost1");
    // Fresh and tuned demo cards share a fingerprint, while the cards of another machine give a
    // different one.
    EXPECT_EQ(CardLayoutFingerprint(test::FreshCards(machine_)), CardLayoutFingerprint(tuned_))
        << "values written to a card do not change its layout";
    EXPECT_NE(CardLayoutFingerprint(test::FreshCards(other)), CardLayoutFingerprint(tuned_));
}

}  // namespace
}  // namespace orvexa::vdriver
