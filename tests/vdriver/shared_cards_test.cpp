// One set of cards for every process: a write in one process is seen live in another, a process's
// exit undoes nothing, and a mapping that does not fit is ignored whole and written anew. Every
// test maps a file in its own temporary folder, never the user's shared memory.
#include "vdriver/shared_cards.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "vdriver/card_state.h"
#include "virtual_cards.h"

namespace orvexa::vdriver {
namespace {

using test::Cards;

// A one-byte message between the two processes of a test.
class Pipe {
  public:
    Pipe() { EXPECT_EQ(::pipe(ends_), 0); }
    ~Pipe() {
        ::close(ends_[0]);
        ::close(ends_[1]);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    void Tell() const { EXPECT_EQ(::write(ends_[1], "!", 1), 1); }
    [[nodiscard]] bool Hear() const {
        char byte = 0;
        return ::read(ends_[0], &byte, 1) == 1;
    }

  private:
    int ends_[2] = {-1, -1};
};

class SharedCardsTest : public ::testing::Test {
  protected:
    void SetUp() override { std::filesystem::create_directories(folder_); }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::unique_ptr<SharedCards> Attach(Cards& cards) {
        std::string error;
        auto shared = SharedCards::Attach(location_, cards, error);
        EXPECT_TRUE(shared) << error;
        return shared;
    }

    // What a process that starts now finds on card `index`.
    Cards Observe(std::size_t index) {
        Cards cards = test::FreshCards(machine_);
        auto shared = Attach(cards);
        if (shared) {
            const CardLease lease(shared.get(), index);
        }
        return cards;
    }

    [[nodiscard]] std::vector<std::uint8_t> FileBytes() const {
        std::ifstream in(location_.name, std::ios::binary);
        const std::vector<char> chars{std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>()};
        return {chars.begin(), chars.end()};
    }

    MachineDescription machine_ = test::ShippedMachine("demo");
    Cards described_ = test::FreshCards(machine_);
    std::filesystem::path folder_ = std::filesystem::temp_directory_path() /
                                    ("orvexa-shared-cards-" + std::to_string(::getpid()));
    SharedCardsLocation location_{CardSharing::File, (folder_ / "cards.bin").string()};
};

// The child is the first program: it creates the cards and tunes card 1. The parent, started
// later, sees that at once, sets card 0's fan and outlives the child; the child's exit undoes
// neither write.
TEST_F(SharedCardsTest, AnotherProcessSeesAWriteLiveAndAnExitUndoesNothing) {
    const Pipe childWrote;
    const Pipe parentWrote;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Cards cards = test::FreshCards(machine_);
        std::string error;
        auto shared = SharedCards::Attach(location_, cards, error);
        if (!shared) {
            ::_exit(1);
        }
        {
            const CardLease lease(shared.get(), 1);
            test::Tune(*cards[1]);
        }
        childWrote.Tell();
        if (!parentWrote.Hear()) {
            ::_exit(2);
        }
        bool seen = false;
        {
            const CardLease lease(shared.get(), 0);
            seen = cards[0]->model.ManualFanLevel() == 40.0;
        }
        ::_exit(seen ? 0 : 3);
    }
    ASSERT_TRUE(childWrote.Hear());
    Cards cards = test::FreshCards(machine_);
    auto shared = Attach(cards);
    ASSERT_TRUE(shared);
    {
        const CardLease lease(shared.get(), 1);
        test::ExpectTuned(*cards[1]);
    }
    {
        const CardLease lease(shared.get(), 0);
        cards[0]->model.SetManualFanLevel(40.0);
    }
    parentWrote.Tell();
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child did not see the parent's fan level";

    shared.reset();
    test::ExpectTuned(*Observe(1)[1]);
    EXPECT_EQ(Observe(0)[0]->model.ManualFanLevel(), 40.0);
}

// A program killed in the middle of a call leaves the lock taken; the others go on, and the card
// keeps what was last written whole.
TEST_F(SharedCardsTest, AProcessThatDiesHoldingTheLockStopsNobody) {
    Cards cards = test::FreshCards(machine_);
    test::Tune(*cards[1]);
    auto shared = Attach(cards);
    ASSERT_TRUE(shared);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Cards own = test::FreshCards(machine_);
        std::string error;
        auto mine = SharedCards::Attach(location_, own, error);
        if (mine) {
            mine->Lock(1);
            own[1]->model.SetManualFanLevel(90.0);
        }
        ::_exit(mine ? 0 : 1);  // with the lock held and the card unwritten
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    {
        const CardLease lease(shared.get(), 1);
        EXPECT_TRUE(shared->Attached());
        test::ExpectTuned(*cards[1]);
    }
    test::ExpectTuned(*Observe(1)[1]);
}

TEST_F(SharedCardsTest, AMappingThatDoesNotFitIsIgnoredWholeAndWrittenAnew) {
    struct Case {
        const char* what;
        std::function<void()> spoil;  // runs with card 1 tuned in the mapping
    };
    const auto patch = [this](std::size_t at, const std::vector<char>& bytes) {
        std::fstream file(location_.name, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(at));
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
    // Card 1's slot: its encoding follows a generation, a length and a writing mark.
    const auto slotOf = [this](const VirtualGpu& card) {
        std::vector<std::uint8_t> encoding;
        EncodeCardState(card, encoding);
        const std::vector<std::uint8_t> file = FileBytes();
        const auto found = std::search(file.begin(), file.end(), encoding.begin(), encoding.end());
        EXPECT_NE(found, file.end());
        return static_cast<std::size_t>(found - file.begin());
    };
    const std::vector<Case> cases{
        {"a state file of an older program",
         [this] { std::ofstream(location_.name, std::ios::trunc) << "{ \"format\": 1 }"; }},
        {"bytes that are not a card mapping",
         [this] { std::ofstream(location_.name, std::ios::trunc) << std::string(4096, 'x'); }},
        {"a header cut short", [this] { std::filesystem::resize_file(location_.name, 20); }},
        {"a fan level of 650 % on card 1, generation moved on",
         [&] {
             Cards tuned = test::FreshCards(machine_);
             test::Tune(*tuned[1]);
             const std::size_t at = slotOf(*tuned[1]);
             const LiveModel& model = tuned[1]->model;
             const std::size_t fan =
                 4 + model.PowerPolicies().size() * 8 + 4 + model.ThermalPolicies().size() * 8 + 1;
             const double level = 650.0;
             std::vector<char> bytes(sizeof level);
             std::memcpy(bytes.data(), &level, sizeof level);
             patch(at + fan, bytes);
             patch(at - 24, std::vector<char>(8, '\x7f'));
         }},
        {"card 1 left half written by a writer that died",
         [&] {
             Cards tuned = test::FreshCards(machine_);
             test::Tune(*tuned[1]);
             const std::size_t at = slotOf(*tuned[1]);
             patch(at - 24, std::vector<char>(8, '\x7e'));
             patch(at - 8, {1, 0, 0, 0});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(location_.name);
        {
            Cards first = test::FreshCards(machine_);
            test::Tune(*first[1]);
            auto shared = Attach(first);
        }
        c.spoil();
        Cards cards = test::FreshCards(machine_);
        auto shared = Attach(cards);
        ASSERT_TRUE(shared);
        { const CardLease lease(shared.get(), 1); }
        test::ExpectAsDescribed(*cards[1], *described_[1]);
        // Written anew from this process's cards: the next process finds them whole.
        test::ExpectAsDescribed(*Observe(1)[1], *described_[1]);
    }
}

// The description changed under a running program: the newcomer's cards take the object over and
// the program that was there goes on with cards of its own, saying so once.
TEST_F(SharedCardsTest, AnotherDescriptionTakesTheCardsOverAndTheOldProgramGoesPrivate) {
    const MachineDescription older = test::ShippedMachine("family_boost1");
    Cards old = test::FreshCards(older);
    auto oldShared = Attach(old);
    ASSERT_TRUE(oldShared);

    Cards cards = test::FreshCards(machine_);
    test::Tune(*cards[1]);
    auto shared = Attach(cards);
    ASSERT_TRUE(shared);
    test::ExpectTuned(*Observe(1)[1]);

    ::testing::internal::CaptureStderr();
    old[0]->model.SetManualFanLevel(30.0);
    { const CardLease lease(oldShared.get(), 0); }
    { const CardLease lease(oldShared.get(), 0); }
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(oldShared->Attached());
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(old[0]->model.ManualFanLevel(), 30.0) << "the old program keeps its own cards";
    test::ExpectTuned(*Observe(1)[1]);
}

TEST_F(SharedCardsTest, RemovingTheObjectStartsTheCardsAsDescribed) {
    {
        Cards cards = test::FreshCards(machine_);
        test::Tune(*cards[1]);
        auto shared = Attach(cards);
    }
    test::ExpectTuned(*Observe(1)[1]);
    ASSERT_TRUE(RemoveSharedCards(location_));
    EXPECT_FALSE(std::filesystem::exists(location_.name));
    EXPECT_TRUE(RemoveSharedCards(location_)) << "nothing there is no failure";
    test::ExpectAsDescribed(*Observe(1)[1], *described_[1]);
}

TEST_F(SharedCardsTest, OnlyARegularFileIsMapped) {
    const std::filesystem::path target = folder_ / "target.bin";
    std::ofstream(target) << "x";
    std::filesystem::create_symlink(target, location_.name);
    Cards cards = test::FreshCards(machine_);
    std::string error;
    EXPECT_FALSE(SharedCards::Attach(location_, cards, error));
    EXPECT_FALSE(error.empty());
    std::filesystem::remove(location_.name);
    std::filesystem::create_directory(location_.name);
    error.clear();
    EXPECT_FALSE(SharedCards::Attach(location_, cards, error));
    EXPECT_FALSE(error.empty());
    // A FIFO is opened for reading and writing, which never waits for a peer, and then refused.
    std::filesystem::remove(location_.name);
    ASSERT_EQ(::mkfifo(location_.name.c_str(), 0600), 0);
    error.clear();
    EXPECT_FALSE(SharedCards::Attach(location_, cards, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(std::filesystem::symlink_status(location_.name).type(),
              std::filesystem::file_type::fifo);
}

TEST(SharedCardsLocation, TheEnvironmentChoosesWhereTheCardsAreShared) {
    ::setenv("ORVEXA_VDRIVER_STATE", "/some/where/cards.bin", 1);
    SharedCardsLocation location = SharedCardsLocationFor("/opt/machines/demo.json");
    EXPECT_EQ(location.kind, CardSharing::File);
    EXPECT_EQ(location.name, "/some/where/cards.bin");

    ::setenv("ORVEXA_VDRIVER_STATE", "off", 1);
    EXPECT_EQ(SharedCardsLocationFor("/opt/machines/demo.json").kind, CardSharing::Private);

    ::unsetenv("ORVEXA_VDRIVER_STATE");
    location = SharedCardsLocationFor("/opt/machines/demo.json");
    EXPECT_EQ(location.kind, CardSharing::SharedMemory);
    const std::string prefix = "/orvexa-vdriver-" + std::to_string(::geteuid()) + "-demo-";
    EXPECT_EQ(location.name.substr(0, prefix.size()), prefix);
    EXPECT_EQ(location.name.size(), prefix.size() + 8);
    EXPECT_NE(SharedCardsLocationFor("/other/machines/demo.json").name, location.name)
        << "two descriptions of the same name share nothing";
    ::setenv("ORVEXA_VDRIVER_STATE", "off", 1);
}

}  // namespace
}  // namespace orvexa::vdriver
