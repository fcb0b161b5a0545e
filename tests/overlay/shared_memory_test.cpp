/*
 * Checks the POSIX shared-memory provider. It covers the names SharedMemoryName builds from an
 * optional prefix and the effective user id, the errors Create and Open give for bad names and
 * sizes, the replacement of an object left by an earlier run, the size a reader must ask for, and
 * when releasing a writer's memory unlinks its name. The fixture hands out names that contain the
 * process id and unlinks each of them in TearDown, whatever the test left behind.
 */
#include "platform/shared_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "scoped_environment.h"

namespace orvexa::platform {
namespace {

// Every name a test makes carries the test process's id and is unlinked at the end, whatever
// the test left behind.
class SharedMemoryTest : public ::testing::Test {
  protected:
    void TearDown() override {
        for (const auto& name : names_) {
            ::shm_unlink(name.c_str());
        }
    }
    // Each name is recorded before it is used, so TearDown unlinks it even when an assertion ends
    // the test early.
    std::string Name(const std::string& tag) {
        names_.push_back("/orvexa-test-" + std::to_string(::getpid()) + "-" + tag);
        return names_.back();
    }
    static bool AllZero(std::span<const std::byte> bytes) {
        return std::ranges::all_of(bytes, [](std::byte b) { return b == std::byte{0}; });
    }

    std::unique_ptr<SharedMemoryProvider> provider_ = MakePosixSharedMemory();

  private:
    std::vector<std::string> names_;
};

TEST_F(SharedMemoryTest, NamesAreTheUsersOwnAndTestsChooseTheirPrefix) {
    const std::string uid = std::to_string(::geteuid());
    {
        const test::ScopedEnvironment unset("ORVEXA_SHM_PREFIX", nullptr);
        // With the variable unset, the name is "/orvexa-", the instance and "-" and the uid. A set
        // prefix takes the place of "/orvexa-", and the uid still comes last.
        EXPECT_EQ(SharedMemoryName("DX11_Shared"), "/orvexa-DX11_Shared-" + uid);
        EXPECT_EQ(SharedMemoryName("sg_Shared"), "/orvexa-sg_Shared-" + uid);
    }
    const test::ScopedEnvironment prefix("ORVEXA_SHM_PREFIX", "/orvexa-test-7-");
    EXPECT_EQ(SharedMemoryName("sg_Shared"), "/orvexa-test-7-sg_Shared-" + uid);
}

TEST_F(SharedMemoryTest, BadNamesAndSizesAreRefusedBeforeTheSystemIsAsked) {
    struct Case {
        std::string name;
        std::size_t size;
        SharedMemoryError error;
    };
    const std::string good = Name("good");
    // From the top: empty, a slash alone, no leading slash, an inner slash, "/..", a name of 256
    // characters, size zero, and one byte over the limit. Open must give the same error as Create
    // for each.
    const std::vector<Case> cases{
        {"", 16, SharedMemoryError::InvalidName},
        {"/", 16, SharedMemoryError::InvalidName},
        {"no-slash", 16, SharedMemoryError::InvalidName},
        {"/in/folder", 16, SharedMemoryError::InvalidName},
        {"/..", 16, SharedMemoryError::InvalidName},
        {"/" + std::string(255, 'x'), 16, SharedMemoryError::InvalidName},
        {good, 0, SharedMemoryError::InvalidSize},
        {good, kMaxSharedMemoryBytes + 1, SharedMemoryError::InvalidSize},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 20) + " " + std::to_string(c.size));
        const auto created = provider_->Create(c.name, c.size, OnRelease::Unlink);
        EXPECT_EQ(created.error, c.error);
        EXPECT_EQ(created.memory, nullptr);
        EXPECT_FALSE(created.message.empty());
        EXPECT_EQ(provider_->Open(c.name, c.size).error, c.error);
    }
    // The good name is valid but was never created, because every call above was refused, so Open
    // reports Missing and not InvalidName.
    EXPECT_EQ(provider_->Open(good, 16).error, SharedMemoryError::Missing);
}

TEST_F(SharedMemoryTest, AnObjectLeftByAnEarlierRunIsReplacedByAFreshOne) {
    const std::string name = Name("stale");
    {
        // Keep leaves the object in place when earlier goes out of scope, so the next Create meets
        // a stale object of 4096 bytes filled with 0x55.
        auto earlier = provider_->Create(name, 4096, OnRelease::Keep);
        ASSERT_EQ(earlier.error, SharedMemoryError::None) << earlier.message;
        std::ranges::fill(earlier.memory->Bytes(), std::byte{0x55});
    }
    auto fresh = provider_->Create(name, 100, OnRelease::Keep);
    ASSERT_EQ(fresh.error, SharedMemoryError::None) << fresh.message;
    EXPECT_EQ(fresh.memory->Bytes().size(), 100U);
    EXPECT_TRUE(AllZero(fresh.memory->Bytes()));

    // A reader asks for the size it expects; another size would let it map past the end.
    EXPECT_EQ(provider_->Open(name, 4096).error, SharedMemoryError::NotUsable);
    auto reader = provider_->Open(name, 100);
    ASSERT_EQ(reader.error, SharedMemoryError::None) << reader.message;
    // A byte written through the writer shows up through the reader's separate mapping, so both
    // refer to the same object.
    fresh.memory->Bytes()[99] = std::byte{7};
    EXPECT_EQ(reader.memory->Bytes()[99], std::byte{7});
}

TEST_F(SharedMemoryTest, ReleaseUnlinksOnlyTheWritersOwnObject) {
    const std::string name = Name("release");
    auto first = provider_->Create(name, 64, OnRelease::Unlink);
    ASSERT_EQ(first.error, SharedMemoryError::None) << first.message;
    // The second Create replaces the object under this name. Releasing first therefore leaves the
    // name alone, and only releasing second, the owner of the current object, unlinks it.
    auto second = provider_->Create(name, 64, OnRelease::Unlink);
    ASSERT_EQ(second.error, SharedMemoryError::None) << second.message;

    first.memory.reset();
    EXPECT_EQ(provider_->Open(name, 64).error, SharedMemoryError::None);
    second.memory.reset();
    EXPECT_EQ(provider_->Open(name, 64).error, SharedMemoryError::Missing);
}

}  // namespace
}  // namespace orvexa::platform
