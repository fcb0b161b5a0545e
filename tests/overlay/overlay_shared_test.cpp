/*
 * Checks the writer side of the overlay's two shared objects, dx11 and sg. It checks their bytes
 * at startup and after SwitchOff against golden hex dumps, which bytes Refresh, SettingsAccepted
 * and Startup change, how GpuCount reads its value back, and that a failure to make an object is
 * reported while every later call still returns. OverlayNames gives each test process its own name
 * prefix through the environment and unlinks both names when it goes. OverlayReaderProcess forks a
 * child that opens both objects by name and answers one-byte commands over a pair of pipes. The
 * fixture tests use an in-process fake provider and change bytes at layout offsets directly.
 */
#include "monitor/overlay_shared.h"

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fake_shared_memory.h"
#include "hex_dump.h"
#include "scoped_environment.h"

namespace orvexa::monitor {
namespace {

constexpr std::uint32_t kProcessId = 0x12345;
constexpr std::size_t kGpuCount = 3;
// kFramerateToo differs from kDefaults only in framerateShow, so the settings test can watch
// framerateShown change while the other options stay the same.
constexpr OsdOptions kDefaults{.clockShow = false, .tempShow = true, .fanSpeedShow = true};
constexpr OsdOptions kFramerateToo{
    .clockShow = false, .tempShow = true, .fanSpeedShow = true, .framerateShow = true};

// A golden file that cannot be opened reads as an empty string, and that never equals a dump,
// because HexDump always ends with the size line.
std::string Golden(const std::string& file) {
    std::ifstream in(std::filesystem::path(ORVEXA_TEST_SOURCE_DIR) / "golden" / file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The names of this test process, so no test touches the user's own objects or another run's.
class OverlayNames {
  public:
    // prefix_ is declared before environment_, so it is already built when its c_str() is handed
    // to the environment; swapping the two members would pass a pointer into an unbuilt string.
    OverlayNames()
        : prefix_("/orvexa-test-" + std::to_string(::getpid()) + "-"),
          environment_("ORVEXA_SHM_PREFIX", prefix_.c_str()) {}
    // The destructor body runs before environment_ is destroyed, so Dx11() and Sg() still see the
    // test prefix here and unlink this run's objects, not the user's.
    ~OverlayNames() {
        ::shm_unlink(Dx11().c_str());
        ::shm_unlink(Sg().c_str());
    }
    OverlayNames(const OverlayNames&) = delete;
    OverlayNames& operator=(const OverlayNames&) = delete;

    // The name is worked out from the environment on each call, so it carries the test prefix only
    // while an OverlayNames is alive.
    static std::string Dx11() { return platform::SharedMemoryName(kDx11SharedInstance); }
    static std::string Sg() { return platform::SharedMemoryName(kSgSharedInstance); }

  private:
    std::string prefix_;
    test::ScopedEnvironment environment_;
};

// A second process that opens both objects by name, as the overlay in a game does, and keeps
// its mappings. Asked 'd' it sends both objects' bytes; asked 'h' it stores a word of its own
// into each first word, as the overlay does while it runs.
class OverlayReaderProcess {
  public:
    // If a pipe cannot be made, pid_ and both descriptors stay -1, Send fails, and Read returns an
    // empty Seen, which the test reports as an unopened reader.
    OverlayReaderProcess() {
        int commands[2];
        int answers[2];
        if (::pipe(commands) != 0 || ::pipe(answers) != 0) {
            return;
        }
        // The child closes the ends it does not use and serves until the command pipe ends. It
        // then leaves with _exit, so it never runs the parent's remaining test code or its exit
        // handlers.
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(commands[1]);
            ::close(answers[0]);
            Serve(commands[0], answers[1]);
            ::_exit(0);
        }
        ::close(commands[0]);
        ::close(answers[1]);
        commands_ = commands[1];
        answers_ = answers[0];
    }
    // Closing commands_ first gives the child end of file on its next read, so it leaves Serve and
    // waitpid returns; waiting before the close would block for good.
    ~OverlayReaderProcess() {
        ::close(commands_);
        ::close(answers_);
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    OverlayReaderProcess(const OverlayReaderProcess&) = delete;
    OverlayReaderProcess& operator=(const OverlayReaderProcess&) = delete;

    struct Seen {
        std::vector<std::byte> dx11;
        std::vector<std::byte> sg;
    };
    // Empty when the reader could not open the objects.
    Seen Read() {
        // Every answer starts with one status byte, 1 when the child opened both objects. Only
        // then come dx11's bytes and then sg's, each exactly the size the child opened it with.
        if (!Send('d') || ReadExactly(1) != std::vector{std::byte{1}}) {
            return {};
        }
        Seen seen;
        seen.dx11 = ReadExactly(sizeof(Dx11SharedLayout));
        seen.sg = ReadExactly(sizeof(SgSharedLayout));
        return seen;
    }
    // The child answers 'h' only after both stores, so true means they are done; a child that
    // could not open the objects answers 0, and this returns false.
    bool WriteHookWords() { return Send('h') && ReadExactly(1) == std::vector{std::byte{1}}; }

  private:
    static void Serve(int commands, int answers) {
        // The provider is made after the fork, so the child reaches the objects only by name, as a
        // separate program would, and not through mappings inherited from the parent.
        const auto provider = platform::MakePosixSharedMemory();
        auto dx11 = provider->Open(OverlayNames::Dx11(), sizeof(Dx11SharedLayout));
        auto sg = provider->Open(OverlayNames::Sg(), sizeof(SgSharedLayout));
        const bool opened = dx11.memory != nullptr && sg.memory != nullptr;
        // Even when the objects could not be opened, every command still gets its status byte, so
        // the parent never blocks waiting for an answer.
        const std::byte status{static_cast<unsigned char>(opened ? 1 : 0)};
        char command = 0;
        while (::read(commands, &command, 1) == 1) {
            // The stores are done before the answer, so the writer's next store comes after them.
            if (opened && command == 'h') {
                StoreHookWord(dx11.memory->Bytes());
                StoreHookWord(sg.memory->Bytes());
            }
            WriteAll(answers, std::span(&status, 1));
            if (opened && command == 'd') {
                WriteAll(answers, dx11.memory->Bytes());
                WriteAll(answers, sg.memory->Bytes());
            }
        }
    }
    static void StoreHookWord(std::span<std::byte> bytes) {
        std::atomic_ref(*reinterpret_cast<std::uint32_t*>(bytes.data()))
            .store(0xA5A5A5A5U, std::memory_order_release);
    }
    // Loops over short writes. On an error it stops silently, and the parent's ReadExactly then
    // sees the pipe end and returns an empty vector.
    static void WriteAll(int fd, std::span<const std::byte> bytes) {
        while (!bytes.empty()) {
            const ssize_t written = ::write(fd, bytes.data(), bytes.size());
            if (written <= 0) {
                return;
            }
            bytes = bytes.subspan(static_cast<std::size_t>(written));
        }
    }
    bool Send(char command) const { return ::write(commands_, &command, 1) == 1; }
    // Gives an empty vector on end of file or error, even after a partial read, so a short answer
    // never compares equal to the one-byte status {1}.
    std::vector<std::byte> ReadExactly(std::size_t count) const {
        std::vector<std::byte> bytes(count);
        std::size_t filled = 0;
        while (filled < count) {
            const ssize_t got = ::read(answers_, bytes.data() + filled, count - filled);
            if (got <= 0) {
                return {};
            }
            filled += static_cast<std::size_t>(got);
        }
        return bytes;
    }

    // -1 until a fork succeeds, so the destructor waits only for a real child.
    pid_t pid_ = -1;
    int commands_ = -1;
    int answers_ = -1;
};

TEST(OverlaySharedProcesses, AReaderInAnotherProcessSeesStartupRefreshAndExit) {
    const OverlayNames names;
    const auto provider = platform::MakePosixSharedMemory();
    // Create runs before the reader is forked, so the objects already exist by name when the child
    // opens them.
    auto overlay = OverlayShared::Create(*provider);
    ASSERT_TRUE(overlay->Failures().empty()) << overlay->Failures().front().message;
    overlay->Startup(kFramerateToo, kGpuCount, kProcessId);
    EXPECT_EQ(overlay->GpuCount(), kGpuCount);

    OverlayReaderProcess reader;
    const auto atStartup = reader.Read();
    ASSERT_FALSE(atStartup.dx11.empty()) << "the reader could not open the objects";
    EXPECT_EQ(test::HexDump(atStartup.dx11), Golden("dx11_shared_startup.hex"));
    EXPECT_EQ(test::HexDump(atStartup.sg), Golden("sg_shared_startup.hex"));

    // The reader keeps its mapping and sees each refresh's flag as it changes.
    constexpr std::size_t kLinesShown = offsetof(Dx11SharedLayout, linesShown);
    // Both GPUs have DriverCooler, so the flag depends only on the options: kDefaults shows the
    // temperature and gives 1, while OsdOptions{} shows nothing and gives 0.
    const std::array<FanControlKind, 2> kinds{FanControlKind::DriverCooler,
                                              FanControlKind::DriverCooler};
    overlay->Refresh(kDefaults, kinds);
    EXPECT_EQ(reader.Read().dx11.at(kLinesShown), std::byte{1});
    overlay->Refresh(OsdOptions{}, kinds);
    EXPECT_EQ(reader.Read().dx11.at(kLinesShown), std::byte{0});
    overlay->Refresh(kDefaults, kinds);

    // The hook words are stored before SwitchOff, so the exit dumps show the objects after
    // SwitchOff has run over memory that the other process wrote to.
    ASSERT_TRUE(reader.WriteHookWords());
    overlay->SwitchOff();
    const auto atExit = reader.Read();
    EXPECT_EQ(test::HexDump(atExit.dx11), Golden("dx11_shared_exit.hex"));
    EXPECT_EQ(test::HexDump(atExit.sg), Golden("sg_shared_exit.hex"));

    // The reader still has both objects mapped here, yet once the writer is destroyed, opening
    // either name reports Missing.
    overlay.reset();
    EXPECT_EQ(provider->Open(OverlayNames::Dx11(), sizeof(Dx11SharedLayout)).error,
              platform::SharedMemoryError::Missing);
    EXPECT_EQ(provider->Open(OverlayNames::Sg(), sizeof(SgSharedLayout)).error,
              platform::SharedMemoryError::Missing);
}

TEST(OverlaySharedProcesses, ObjectsThatCannotBeMadeAreReportedAndTheProgramGoesOn) {
    // A prefix with an inner slash makes both names invalid, like the "/in/folder" case in the
    // shared-memory tests, so Create reports one failure for each object, dx11 first, and each
    // message names the prefix.
    const test::ScopedEnvironment badPrefix("ORVEXA_SHM_PREFIX", "/not/a-name-");
    const auto provider = platform::MakePosixSharedMemory();
    const auto overlay = OverlayShared::Create(*provider);
    ASSERT_EQ(overlay->Failures().size(), 2U);
    EXPECT_EQ(overlay->Failures()[0].instance, OverlayInstance::Dx11Shared);
    EXPECT_EQ(overlay->Failures()[1].instance, OverlayInstance::SgShared);
    for (const auto& failure : overlay->Failures()) {
        EXPECT_EQ(failure.error, platform::SharedMemoryError::InvalidName);
        EXPECT_NE(failure.message.find("/not/a-name-"), std::string::npos) << failure.message;
    }
    // With no objects at all, these calls must still return, and GpuCount gives back the count
    // passed to Startup.
    overlay->Startup(kDefaults, kGpuCount, kProcessId);
    overlay->Refresh(kDefaults, std::array{FanControlKind::DriverCooler});
    overlay->SettingsAccepted(kDefaults);
    overlay->SwitchOff();
    EXPECT_EQ(overlay->GpuCount(), kGpuCount);
}

// In-process objects, for what needs no second process.
class OverlaySharedTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(overlay_->Failures().empty()); }

    // The reference points into the fake's bytes for that name, so a write here is what the writer
    // sees on its next read.
    std::byte& Dx11(std::size_t offset) { return fake_.BytesOf(OverlayNames::Dx11())[offset]; }
    std::byte& Sg(std::size_t offset) { return fake_.BytesOf(OverlayNames::Sg())[offset]; }

    // names_ comes first, so the test prefix is set before overlay_'s initializer makes Create
    // work out both names; fake_ must also be built before overlay_, which takes it by reference.
    OverlayNames names_;
    test::FakeSharedMemory fake_;
    std::unique_ptr<OverlayShared> overlay_ = OverlayShared::Create(fake_);
};

TEST_F(OverlaySharedTest, TheRefreshFlagFollowsTheOptionsAndTheLastGpusFan) {
    using enum FanControlKind;
    struct Case {
        const char* what;
        OsdOptions options;
        std::vector<FanControlKind> kinds;
        std::byte expected;
    };
    // Fan speed counts only when the last GPU's cooler can be controlled: in "fan, last has no
    // cooler" the first GPU's DriverCooler does not help, and the flag is 0. Temperature and
    // clocks give 1 whatever the cooler, and the frame rate alone gives 0.
    const std::vector<Case> cases{
        {"all off", {}, {DriverCooler}, std::byte{0}},
        {"frame rate only", {.framerateShow = true}, {DriverCooler}, std::byte{0}},
        {"temperature", {.tempShow = true}, {DriverCooler}, std::byte{1}},
        {"clocks, no cooler", {.clockShow = true}, {NoControllableCooler}, std::byte{1}},
        {"fan, last has no cooler",
         {.fanSpeedShow = true},
         {DriverCooler, NoControllableCooler},
         std::byte{0}},
        {"fan, last has one",
         {.fanSpeedShow = true},
         {NoControllableCooler, Slot0Controller},
         std::byte{1}},
    };
    constexpr std::size_t kLinesShown = offsetof(Dx11SharedLayout, linesShown);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A value that is neither 0 nor 1 is planted before each Refresh, so a call that left the
        // byte alone cannot pass as a correct 0 or 1.
        Dx11(kLinesShown) = std::byte{0xEE};
        overlay_->Refresh(c.options, c.kinds);
        EXPECT_EQ(Dx11(kLinesShown), c.expected);
    }
    // The last case left the byte at 1, and with an empty list of GPUs it is expected to stay 1.
    overlay_->Refresh(OsdOptions{.tempShow = true}, {});
    EXPECT_EQ(Dx11(kLinesShown), std::byte{1}) << "without GPUs the flag keeps its value";
}

TEST_F(OverlaySharedTest, TheSettingsOkReachesOnlyTheDirect3D9Overlay) {
    overlay_->Startup(kDefaults, kGpuCount, kProcessId);
    // Startup used kDefaults, so dx11's framerateShown started at 0; it stays 0 here while sg's
    // becomes 1.
    overlay_->SettingsAccepted(kFramerateToo);
    EXPECT_EQ(Sg(offsetof(SgSharedLayout, framerateShown)), std::byte{1});
    EXPECT_EQ(Dx11(offsetof(Dx11SharedLayout, framerateShown)), std::byte{0});
    overlay_->SettingsAccepted(kDefaults);
    EXPECT_EQ(Sg(offsetof(SgSharedLayout, framerateShown)), std::byte{0});
}

TEST_F(OverlaySharedTest, TheGpuCountIsTakenBackButNeverAboveTheTables) {
    overlay_->Startup(kDefaults, kGpuCount, kProcessId);
    constexpr std::size_t kCount = offsetof(Dx11SharedLayout, gpuCount);
    // A stored 2 is within the three tables and is returned as it is. A stored 200 is above them,
    // so GpuCount falls back to the 3 given to Startup.
    Dx11(kCount) = std::byte{2};
    EXPECT_EQ(overlay_->GpuCount(), 2U);
    Dx11(kCount) = std::byte{200};
    EXPECT_EQ(overlay_->GpuCount(), kGpuCount);

    // 300 does not fit the one-byte count fields, and the test expects both objects to hold 255.
    overlay_->Startup(kDefaults, 300, kProcessId);
    EXPECT_EQ(Dx11(kCount), std::byte{255});
    EXPECT_EQ(Sg(offsetof(SgSharedLayout, gpuCount)), std::byte{255});
}

TEST(OverlaySharedAlone, OneInstanceRefusedLeavesTheOtherWorking) {
    const OverlayNames names;
    test::FakeSharedMemory fake;
    // Only the dx11 name is refused, with CreateFailed. The sg object still matches its startup
    // golden dump after Startup and a Refresh.
    fake.refused.insert(OverlayNames::Dx11());
    const auto overlay = OverlayShared::Create(fake);
    ASSERT_EQ(overlay->Failures().size(), 1U);
    EXPECT_EQ(overlay->Failures()[0].instance, OverlayInstance::Dx11Shared);
    EXPECT_EQ(overlay->Failures()[0].name, OverlayNames::Dx11());
    EXPECT_EQ(overlay->Failures()[0].error, platform::SharedMemoryError::CreateFailed);

    overlay->Startup(kFramerateToo, kGpuCount, kProcessId);
    overlay->Refresh(kDefaults, std::array{FanControlKind::DriverCooler});
    EXPECT_EQ(overlay->GpuCount(), kGpuCount);
    const auto sg = fake.BytesOf(OverlayNames::Sg());
    EXPECT_EQ(test::HexDump(sg), Golden("sg_shared_startup.hex"));
}

}  // namespace
}  // namespace orvexa::monitor
