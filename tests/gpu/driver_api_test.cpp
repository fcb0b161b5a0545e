/*
 * Tests DriverApi, the loader around a driver library, against a virtual driver whose ovd_
 * controls can hide, fail, hold or count driver calls, and which records each call as an event
 * line. Each test builds its own DriverApi on the two_gpus machine, using a folder-based library
 * loader and a sleeper that records waits instead of sleeping. The tests cover lookup of driver
 * functions on first use, the reference count that Initialize and Unload keep, and refusal of
 * Unload while calls are in flight. They also cover the waits a call takes during an unload, load
 * failures with their messages, and the environment switch that picks the library.
 */
#include "gpu/driver_api.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

#include "vdriver_control.h"

namespace orvexa {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

// Interface ids in the form the ovd_ controls take them; event lines print ids in lower-case hex,
// so kUnloadExId shows up there as 0xd7c61344.
constexpr std::uint32_t kFullNameId = 0xCEEE8E9Fu;
constexpr std::uint32_t kUnloadExId = 0xD7C61344u;

// Records each requested wait instead of sleeping, so the unload wait test can check the number
// and length of the waits without spending a second.
class RecordingSleeper final : public platform::Sleeper {
  public:
    void SleepFor(std::chrono::milliseconds duration) override { sleeps.push_back(duration); }
    std::vector<std::chrono::milliseconds> sleeps;
};

// Waits for another thread to reach a held driver call; synchronisation, not a timed wait.
void AwaitHeldCall(std::uint32_t id) {
    while (ovd_held_count(id) == 0) {
        std::this_thread::yield();
    }
}

class DriverApiTest : public test::VirtualDriverTest {
  protected:
    // Each test starts from the two_gpus machine.
    void SetUp() override { LoadMachine(test::TestMachine("two_gpus")); }

    // By default loads the virtual driver from the program folder; the loader searches only the
    // given folders, and every DriverApi shares sleeper_, so all waits land in one record.
    std::unique_ptr<DriverApi> MakeApi(const std::string& library = kVirtualDriverLibrary,
                                       std::vector<std::string> folders = {ORVEXA_PROGRAM_DIR}) {
        return std::make_unique<DriverApi>(platform::MakeFolderLibraryLoader(std::move(folders)),
                                           library, sleeper_);
    }

    // Uses EXPECT rather than ASSERT because gtest's fatal assertions need a void function; if
    // enumeration fails, the zero-filled array makes this return a zeroed handle.
    static PhysicalGpuHandle FirstGpu(DriverApi& api) {
        std::array<PhysicalGpuHandle, kMaxEnumeratedGpus> handles{};
        std::uint32_t count = 0;
        EXPECT_EQ(api.EnumPhysicalGpus(handles.data(), &count), status::kOk);
        return handles[0];
    }

    RecordingSleeper sleeper_;
};

TEST_F(DriverApiTest, ResolvesEachFunctionOnceAndCallsTheHooksAroundIt) {
    auto api = MakeApi();
    ASSERT_EQ(api->Initialize(), status::kOk);
    const PhysicalGpuHandle gpu = FirstGpu(*api);
    std::array<char, kDriverTextLength> name{};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(api->GetFullName(gpu, name.data()), status::kOk);
    }
    EXPECT_STREQ(name.data(), "GeForce GTX 1070 Ti");
    // Three reads but one lookup: the first call resolves the function, and later calls reuse it.
    EXPECT_EQ(ovd_query_count(kFullNameId), 1u);
    EXPECT_EQ(ovd_hook_pairs(), 4u);  // the enumeration and three name reads
    EXPECT_EQ(api->Unload(), status::kOk);
}

TEST_F(DriverApiTest, FunctionTheLibraryLacksGivesNoImplementation) {
    auto api = MakeApi();
    ASSERT_EQ(api->Initialize(), status::kOk);
    // Hidden after Initialize, yet GetFullName still finds no function, because the lookup happens
    // on first use.
    ovd_hide_function(kFullNameId, 1);
    std::array<char, kDriverTextLength> name{};
    EXPECT_EQ(api->GetFullName(FirstGpu(*api), name.data()), status::kNoImplementation);
    std::uint32_t outputId = 0;
    // GetDefaultOutput reports kNoImplementation on this machine too, without any hiding.
    EXPECT_EQ(api->GetDefaultOutput(1, &outputId), status::kNoImplementation);
}

TEST_F(DriverApiTest, ReferenceCountKeepsTheLibraryUntilTheLastUnload) {
    auto api = MakeApi();
    ASSERT_EQ(api->Initialize(), status::kOk);
    ASSERT_EQ(api->Initialize(), status::kOk);
    // Each Initialize adds one to the count; only the Unload that brings it to zero calls the
    // driver's unload, whose event line is checked below.
    EXPECT_EQ(api->ReferenceCount(), 2);
    EXPECT_EQ(api->Unload(), status::kOk);
    EXPECT_TRUE(api->IsLoaded());
    EXPECT_THAT(test::DriverEvents(), Not(Contains("call 0xd7c61344 gpu=- status=0")));
    EXPECT_EQ(api->Unload(), status::kOk);
    EXPECT_FALSE(api->IsLoaded());
    EXPECT_THAT(test::DriverEvents(), Contains("call 0xd7c61344 gpu=- status=0"));
}

// Unload with a count of zero is refused, whether nothing was loaded yet or the loads are already
// balanced.
TEST_F(DriverApiTest, UnloadAtCountZeroIsNotInitialised) {
    auto api = MakeApi();
    EXPECT_EQ(api->Unload(), status::kApiNotInitialized);
    ASSERT_EQ(api->Initialize(), status::kOk);
    ASSERT_EQ(api->Unload(), status::kOk);
    EXPECT_EQ(api->Unload(), status::kApiNotInitialized);
}

TEST_F(DriverApiTest, FailingDriverUnloadRestoresTheCount) {
    auto api = MakeApi();
    ASSERT_EQ(api->Initialize(), status::kOk);
    // A failed driver unload puts the count back to 1 and keeps the library, so the next Unload
    // can retry and succeed.
    ovd_fail_next_call(kUnloadExId, status::kError);
    EXPECT_EQ(api->Unload(), status::kError);
    EXPECT_EQ(api->ReferenceCount(), 1);
    EXPECT_TRUE(api->IsLoaded());
    EXPECT_EQ(api->Unload(), status::kOk);
}

TEST_F(DriverApiTest, UnloadFallsBackWhenThePreferredFunctionIsMissing) {
    auto api = MakeApi();
    ASSERT_EQ(api->Initialize(), status::kOk);
    ovd_hide_function(kUnloadExId, 1);
    // Clearing the record leaves only the unload's own calls: exactly one, under an id other than
    // the hidden kUnloadExId.
    ovd_clear_events();
    EXPECT_EQ(api->Unload(), status::kOk);
    EXPECT_THAT(test::DriverEvents(), ElementsAre("call 0xd22bdd7e gpu=- status=0"));
}

TEST_F(DriverApiTest, UnloadWithCallsInFlightIsRefusedAndKeepsTheLibrary) {
    auto api = MakeApi();
    ASSERT_EQ(api->Initialize(), status::kOk);
    const PhysicalGpuHandle gpu = FirstGpu(*api);
    // Holds the name read inside the driver on a second thread, so Unload runs while one call is
    // in flight.
    ovd_hold_calls(kFullNameId, 1);
    std::array<char, kDriverTextLength> name{};
    auto inFlight =
        std::async(std::launch::async, [&] { return api->GetFullName(gpu, name.data()); });
    AwaitHeldCall(kFullNameId);

    EXPECT_EQ(api->Unload(), status::kUnloadInFlight);
    EXPECT_EQ(api->ReferenceCount(), 1);
    EXPECT_TRUE(api->IsLoaded());

    // The hold is released before get(), which would otherwise wait forever on the held call.
    ovd_hold_calls(kFullNameId, 0);
    EXPECT_EQ(inFlight.get(), status::kOk);
    EXPECT_EQ(api->Unload(), status::kOk);
}

TEST_F(DriverApiTest, CallDuringUnloadWaitsTenStepsThenFails) {
    auto api = MakeApi();
    ASSERT_EQ(api->Initialize(), status::kOk);
    const PhysicalGpuHandle gpu = FirstGpu(*api);
    // With the driver's unload held, a call that arrives mid-unload retries ten times with 100 ms
    // waits through the recording sleeper, then gives kError.
    ovd_hold_calls(kUnloadExId, 1);
    auto unloading = std::async(std::launch::async, [&] { return api->Unload(); });
    AwaitHeldCall(kUnloadExId);

    std::array<char, kDriverTextLength> name{};
    EXPECT_EQ(api->GetFullName(gpu, name.data()), status::kError);
    EXPECT_EQ(sleeper_.sleeps,
              std::vector<std::chrono::milliseconds>(10, std::chrono::milliseconds(100)));

    ovd_hold_calls(kUnloadExId, 0);
    EXPECT_EQ(unloading.get(), status::kOk);
}

TEST_F(DriverApiTest, ForwardingCallBindsTheLibraryOnFirstUse) {
    auto api = MakeApi();
    std::array<char, kDriverTextLength> version{};
    // A forwarding call made without Initialize loads the library itself and counts as one
    // reference.
    EXPECT_EQ(api->GetInterfaceVersionString(version.data()), status::kOk);
    EXPECT_STREQ(version.data(), "test driver");
    EXPECT_EQ(api->ReferenceCount(), 1);
}

TEST_F(DriverApiTest, FailingDriverInitialiseLeavesNothingBound) {
    auto api = MakeApi();
    // The next call under this id is forced to fail, so Initialize reports kError and binds
    // nothing; the forced failure is then spent, so the retry succeeds.
    ovd_fail_next_call(0x0150E828u, status::kError);
    EXPECT_EQ(api->Initialize(), status::kError);
    EXPECT_FALSE(api->IsLoaded());
    EXPECT_EQ(api->Initialize(), status::kOk);
}

// One way for loading to fail: the library name asked for, the status that both Initialize and a
// forwarding call must give, and a piece of LastLoadError.
struct LoadFailureCase {
    const char* name;
    const char* library;
    DriverStatus expected;
    const char* messagePart;
};

class DriverApiLoadFailureTest : public DriverApiTest,
                                 public ::testing::WithParamInterface<LoadFailureCase> {};

TEST_P(DriverApiLoadFailureTest, GivesTheBindingStatusAndSaysWhy) {
    const LoadFailureCase& c = GetParam();
    // Searches the test library folder first, then the program folder.
    auto api = MakeApi(c.library, {ORVEXA_TEST_LIB_DIR, ORVEXA_PROGRAM_DIR});
    EXPECT_EQ(api->Initialize(), c.expected);
    EXPECT_FALSE(api->IsLoaded());
    EXPECT_THAT(api->LastLoadError(), ::testing::HasSubstr(c.messagePart));
    std::array<char, kDriverTextLength> version{};
    EXPECT_EQ(api->GetInterfaceVersionString(version.data()), c.expected);
}

// Library names must be bare file names: a path, absolute or relative, is refused as not found
// even when it points at the working virtual driver.
INSTANTIATE_TEST_SUITE_P(
    Libraries, DriverApiLoadFailureTest,
    ::testing::Values(LoadFailureCase{"Missing", "liborvexa-nvapi.so", status::kLibraryNotFound,
                                      "not found"},
                      LoadFailureCase{"NotALibrary", "liborvexa-broken.so",
                                      status::kLibraryNotFound, "liborvexa-broken.so"},
                      LoadFailureCase{"NoEntryPoint", "liborvexa-noentry.so", status::kError,
                                      "nvapi_QueryInterface"},
                      LoadFailureCase{"AbsolutePath", ORVEXA_PROGRAM_DIR "/liborvexa-vdriver.so",
                                      status::kLibraryNotFound, "bare file name"},
                      LoadFailureCase{"RelativePath", "../bin/liborvexa-vdriver.so",
                                      status::kLibraryNotFound, "bare file name"}),
    [](const ::testing::TestParamInfo<LoadFailureCase>& param) { return param.param.name; });

// Only the value virtual selects the virtual library; any other value, or none, selects the
// hardware one. The variable is removed at the end.
TEST(SelectedDriverLibrary, VirtualOnlyWhenAskedFor) {
    ::setenv("ORVEXA_DRIVER", "virtual", 1);
    EXPECT_EQ(SelectedDriverLibrary(), kVirtualDriverLibrary);
    ::setenv("ORVEXA_DRIVER", "hardware", 1);
    EXPECT_EQ(SelectedDriverLibrary(), kHardwareDriverLibrary);
    ::unsetenv("ORVEXA_DRIVER");
    EXPECT_EQ(SelectedDriverLibrary(), kHardwareDriverLibrary);
}

}  // namespace
}  // namespace orvexa
