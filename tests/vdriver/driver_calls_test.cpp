// Identity, clock table and sensor calls of the virtual driver through the binding, and the
// structure and argument checks every driver function makes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "bound_driver.h"

namespace orvexa {
namespace {

using ::testing::ElementsAre;

// Binds the "functions" test machine and requires two GPUs: handle 0 is the card with the full
// description, handle 1 the bare one.
class DriverCalls : public test::BoundDriverTest {
  protected:
    void SetUp() override {
        Bind(test::TestMachine("functions"));
        ASSERT_EQ(gpuCount_, 2u);
    }
    PhysicalGpuHandle FullCard() const { return handles_[0]; }
    PhysicalGpuHandle BareCard() const { return handles_[1]; }
};

// --- identity ------------------------------------------------------------------------------------

TEST_F(DriverCalls, DisplayCallsAnswerForTheGpuDrivingTheDisplayAndRecordIt) {
    const DisplayHandle first = Display(0);  // driven by GPU 1
    const DisplayHandle second = Display(1);
    // Clears the event log after the display handles are fetched, so only the three calls below
    // are recorded.
    ovd_clear_events();
    DisplayDriverVersion version{};
    version.version = MakeStructVersion(sizeof(DisplayDriverVersion), 1);
    ASSERT_EQ(api_.GetDisplayDriverVersion(first, &version), status::kOk);
    EXPECT_EQ(version.driverVersion, 41071u);
    EXPECT_STREQ(version.buildBranch, "r410_00");
    EXPECT_STREQ(version.adapterName, "GeForce GTX 770");
    // The second display reports a different adapter, so each display answers for its own GPU.
    ASSERT_EQ(api_.GetDisplayDriverVersion(second, &version), status::kOk);
    EXPECT_STREQ(version.adapterName, "GeForce GTX 1070 Ti");

    MemoryInfo memory{};
    memory.version = MakeStructVersion(sizeof(MemoryInfo), 3);
    // Memory is read through display 1, which resolves to GPU 0.
    ASSERT_EQ(api_.GetMemoryInfo(second, &memory), status::kOk);
    EXPECT_EQ(memory.dedicatedKb, 8388608u);
    EXPECT_EQ(memory.availableDedicatedKb, 8126464u);
    EXPECT_EQ(memory.systemKb, 65536u);
    EXPECT_EQ(memory.sharedSystemKb, 4194304u);
    EXPECT_EQ(memory.currentAvailableDedicatedKb, 7340032u);
    EXPECT_EQ(memory.evictionCount, 0u);
    // Events come in call order, each with the GPU the display resolved to: display 0 gives gpu=1,
    // and display 1 gives gpu=0 for both of its calls.
    EXPECT_THAT(test::DriverEvents(),
                ElementsAre("call 0xf951a4d1 gpu=1 status=0", "call 0xf951a4d1 gpu=0 status=0",
                            "call 0x774aa982 gpu=0 status=0"));
}

// A null display is an invalid argument, a GPU handle cast to a display is an invalid handle, and
// a display handle issued before ovd_invalidate_handles gets kExpectedPhysicalGpuHandle.
TEST_F(DriverCalls, BadDisplayHandlesAreRefusedLikeGpuHandles) {
    const DisplayHandle display = Display(0);
    DisplayDriverVersion version{};
    version.version = MakeStructVersion(sizeof(DisplayDriverVersion), 1);
    EXPECT_EQ(api_.GetDisplayDriverVersion(nullptr, &version), status::kInvalidArgument);
    const auto gpuHandleAsDisplay = reinterpret_cast<DisplayHandle>(FullCard());
    EXPECT_EQ(api_.GetDisplayDriverVersion(gpuHandleAsDisplay, &version), status::kInvalidHandle);
    ovd_invalidate_handles();
    EXPECT_EQ(api_.GetDisplayDriverVersion(display, &version), status::kExpectedPhysicalGpuHandle);
    // The refused call is still logged, with "-" because no GPU was resolved.
    EXPECT_EQ(test::DriverEvents().back(), "call 0xf951a4d1 gpu=- status=-101");
}

TEST_F(DriverCalls, MemoryTypeWidthAndCoresComeFromTheDescription) {
    std::uint32_t ramType = 0, width = 0, location = 0;
    ASSERT_EQ(api_.GetRamType(FullCard(), &ramType), status::kOk);
    ASSERT_EQ(api_.GetFbWidthAndLocation(FullCard(), &width, &location), status::kOk);
    EXPECT_EQ(ramType, 8u);
    EXPECT_EQ(width, 256u);
    EXPECT_EQ(location, 1u);

    GpuInfoRecord record{};
    record.version = MakeStructVersion(sizeof(GpuInfoRecord), 1);
    ASSERT_EQ(api_.GetGpuInfoRecord(FullCard(), 0, &record), status::kOk);
    EXPECT_EQ(record.coreCount, 2432u);
    EXPECT_EQ(record.shaderUnitCount, 0u);
    EXPECT_EQ(record.busId, 0u);
    // The bare card still answers, with a core count of 0.
    ASSERT_EQ(api_.GetGpuInfoRecord(BareCard(), 0, &record), status::kOk);
    EXPECT_EQ(record.coreCount, 0u);
}

// --- clock table and sensors
// ----------------------------------------------------------------------

TEST_F(DriverCalls, ClockTableListsTheDescribedLevelsWithTheirDomains) {
    // Zero load for ten seconds leaves the idle level in use, so it is listed first.
    ASSERT_EQ(ovd_set_reading(0, "load", 0), 0);
    ovd_advance_time_ms(10'000);  // the idle level is the one in use
    // Heap-allocated because the table spans 10868 bytes; make_unique value-initializes it to
    // zeros.
    auto table = std::make_unique<PerfClockTable>();
    table->version = MakeStructVersion(sizeof(PerfClockTable), 2);
    ASSERT_EQ(api_.GetPerfClockTable(FullCard(), 0xFFFFFFFFu, table.get()), status::kOk);
    // Format 4 for a GPU with levels; the bare card below reports format 2.
    EXPECT_EQ(table->format, 4u);
    EXPECT_EQ(table->levelCount, 2u);
    EXPECT_EQ(table->domainCount, 3u);
    const PerfClockLevel& idle = table->levels[0];
    EXPECT_EQ(idle.level, 1u);
    EXPECT_EQ(idle.flags, 0u);
    EXPECT_EQ(idle.domains[0].currentKhz, 139000u);
    EXPECT_EQ(idle.domains[1].domain, kClockDomainMemory);
    EXPECT_EQ(idle.domains[1].minKhz, 0u);  // no range described
    const PerfClockLevel& loaded = table->levels[1];
    EXPECT_EQ(loaded.level, 2u);
    EXPECT_EQ(loaded.flags, 4u);
    EXPECT_EQ(loaded.mode, 3u);
    EXPECT_EQ(loaded.domains[2].domain, kClockDomainProcessor);
    EXPECT_EQ(loaded.domains[2].currentKhz, 3366000u);
    EXPECT_EQ(loaded.domains[2].minKhz, 3214000u);
    EXPECT_EQ(loaded.domains[2].maxKhz, 4200000u);
    // Entries past levelCount stay zero.
    EXPECT_EQ(table->levels[2].level, 0u);
}

// Under full load with a pinned graphics clock, the flags-4 level moves to the front and reports
// the live 1'700'000 kHz as its current clock, while the idle level drops to second.
TEST_F(DriverCalls, ClockTableListsTheLevelInUseFirstWithTheLiveClock) {
    ASSERT_EQ(ovd_set_reading(0, "load", 100), 0);
    ASSERT_EQ(ovd_set_reading(0, "graphicsClock", 1700000), 0);
    ovd_advance_time_ms(10'000);
    auto table = std::make_unique<PerfClockTable>();
    table->version = MakeStructVersion(sizeof(PerfClockTable), 2);
    ASSERT_EQ(api_.GetPerfClockTable(FullCard(), 0xFFFFFFFFu, table.get()), status::kOk);
    EXPECT_EQ(table->levels[0].flags, 4u);
    EXPECT_EQ(table->levels[0].domains[0].currentKhz, 1700000u);
    EXPECT_EQ(table->levels[0].domains[0].maxKhz, 2100000u);
    EXPECT_EQ(table->levels[1].flags, 0u);
}

// A GPU described without levels still succeeds, with format 2 and no levels.
TEST_F(DriverCalls, GpuWithoutLevelsGivesAnEmptyTable) {
    auto table = std::make_unique<PerfClockTable>();
    table->version = MakeStructVersion(sizeof(PerfClockTable), 2);
    ASSERT_EQ(api_.GetPerfClockTable(BareCard(), 0xFFFFFFFFu, table.get()), status::kOk);
    EXPECT_EQ(table->format, 2u);
    EXPECT_EQ(table->levelCount, 0u);
}

TEST_F(DriverCalls, ThermalSensorReadsTheLiveTemperatureRounded) {
    ASSERT_EQ(ovd_set_reading(0, "temperature", 63.6), 0);
    // Both kAllThermalSensors and index 0 must return the same single sensor; 63.6 °C reads as 64.
    for (const std::int32_t index : {kAllThermalSensors, 0}) {
        ThermalSettings thermal{};
        thermal.version = MakeStructVersion(sizeof(ThermalSettings), 2);
        ASSERT_EQ(api_.GetThermalSettings(FullCard(), index, &thermal), status::kOk);
        ASSERT_EQ(thermal.count, 1u);
        EXPECT_EQ(thermal.sensors[0].controller, 1u);
        EXPECT_EQ(thermal.sensors[0].defaultMinC, 0);
        EXPECT_EQ(thermal.sensors[0].defaultMaxC, 127);
        EXPECT_EQ(thermal.sensors[0].currentC, 64);
        EXPECT_EQ(thermal.sensors[0].target, kThermalTargetGpu);
    }
    ThermalSettings other{};
    other.version = MakeStructVersion(sizeof(ThermalSettings), 2);
    ASSERT_EQ(api_.GetThermalSettings(BareCard(), kAllThermalSensors, &other), status::kOk);
    // The bare card's one sensor targets 2 rather than kThermalTargetGpu.
    EXPECT_EQ(other.sensors[0].target, 2u);  // described as not the GPU itself
}

TEST_F(DriverCalls, TachometerReadsTheLiveFanOrIsNotSupported) {
    // 1234.4 reads back as the whole number 1234; the bare card has no tachometer to read.
    ASSERT_EQ(ovd_set_reading(0, "fanRpm", 1234.4), 0);
    std::uint32_t rpm = 0;
    ASSERT_EQ(api_.GetTachReading(FullCard(), &rpm), status::kOk);
    EXPECT_EQ(rpm, 1234u);
    EXPECT_EQ(api_.GetTachReading(BareCard(), &rpm), status::kNotSupported);
}

// Fan capability flags are 1 for the full card and 0 for the bare one; device control with a
// version 1 structure succeeds.
TEST_F(DriverCalls, FanCapabilityAndDeviceControl) {
    FanCapability capability{};
    capability.version = MakeStructVersion(sizeof(FanCapability), 1);
    ASSERT_EQ(api_.GetFanCapability(FullCard(), &capability), status::kOk);
    EXPECT_EQ(capability.flags, 1u);
    ASSERT_EQ(api_.GetFanCapability(BareCard(), &capability), status::kOk);
    EXPECT_EQ(capability.flags, 0u);
    DeviceControl control{};
    control.version = MakeStructVersion(sizeof(DeviceControl), 1);
    EXPECT_EQ(api_.OnCardDeviceControl(FullCard(), &control), status::kOk);
}

// --- structure versions
// ------------------------------------------------------------------------------

// Room for the largest structure, 4-byte aligned like the driver's structures.
using StructureBuffer = std::array<std::uint32_t, 4096>;

// versionWord is the only accepted word, with size and version packed by MakeStructVersion; the
// test derives its refused neighbours from it.
struct StructureCase {
    const char* name;
    std::uint32_t versionWord;
    // Calls the function on GPU 0 (or on the display it drives) with `structure`.
    std::function<DriverStatus(DriverApi&, PhysicalGpuHandle, DisplayHandle, void* structure)> call;
};

// Casts the shared buffer to the structure a case's function expects.
template <typename T>
T* As(void* structure) {
    return static_cast<T*>(structure);
}

// Opens a session, loads settings and takes the base profile, so only the setting read itself
// depends on the structure; the session is destroyed before the result is returned, whether or not
// the read was refused.
DriverStatus ReadSetting(DriverApi& api, void* structure) {
    DriverSettingsSession session = nullptr;
    DriverSettingsProfile profile = nullptr;
    EXPECT_EQ(api.DRS_CreateSession(&session), status::kOk);
    EXPECT_EQ(api.DRS_LoadSettings(session), status::kOk);
    EXPECT_EQ(api.DRS_GetBaseProfile(session, &profile), status::kOk);
    const DriverStatus result =
        api.DRS_GetSetting(session, profile, 0x10834FEEu, As<DriverSetting>(structure));
    api.DRS_DestroySession(session);
    return result;
}

// Sizes must fit StructureBuffer's 16384 bytes, the largest being 12320; the two cooler entries
// call one function with two size and version pairs, so both layouts are accepted.
const StructureCase kStructureCases[] = {
    {"DisplayDriverVersion", MakeStructVersion(140, 1),
     [](DriverApi& api, PhysicalGpuHandle, DisplayHandle display, void* s) {
         return api.GetDisplayDriverVersion(display, As<DisplayDriverVersion>(s));
     }},
    {"MemoryInfo", MakeStructVersion(32, 3),
     [](DriverApi& api, PhysicalGpuHandle, DisplayHandle display, void* s) {
         return api.GetMemoryInfo(display, As<MemoryInfo>(s));
     }},
    {"GpuInfoRecord", MakeStructVersion(44, 1),
     [](DriverApi& api, PhysicalGpuHandle gpu, DisplayHandle, void* s) {
         return api.GetGpuInfoRecord(gpu, 0, As<GpuInfoRecord>(s));
     }},
    {"PerfClockTable", MakeStructVersion(10868, 2),
     [](DriverApi& api, PhysicalGpuHandle gpu, DisplayHandle, void* s) {
         return api.GetPerfClockTable(gpu, 0xFFFFFFFFu, As<PerfClockTable>(s));
     }},
    {"ThermalSettings", MakeStructVersion(68, 2),
     [](DriverApi& api, PhysicalGpuHandle gpu, DisplayHandle, void* s) {
         return api.GetThermalSettings(gpu, kAllThermalSensors, As<ThermalSettings>(s));
     }},
    {"CoolerSettingsV4", MakeStructVersion(1368, 4),
     [](DriverApi& api, PhysicalGpuHandle gpu, DisplayHandle, void* s) {
         return api.GetCoolerSettings(gpu, kAllCoolers, As<CoolerSettings>(s));
     }},
    {"CoolerSettingsV3", MakeStructVersion(1288, 3),
     [](DriverApi& api, PhysicalGpuHandle gpu, DisplayHandle, void* s) {
         return api.GetCoolerSettings(gpu, kAllCoolers, As<CoolerSettings>(s));
     }},
    {"CoolerLevels", MakeStructVersion(164, 1),
     [](DriverApi& api, PhysicalGpuHandle gpu, DisplayHandle, void* s) {
         return api.SetCoolerLevels(gpu, 0, As<CoolerLevels>(s));  // policy 0: automatic
     }},
    {"FanCapability", MakeStructVersion(56, 1),
     [](DriverApi& api, PhysicalGpuHandle gpu, DisplayHandle, void* s) {
         return api.GetFanCapability(gpu, As<FanCapability>(s));
     }},
    {"DeviceControl", MakeStructVersion(16, 1),
     [](DriverApi& api, PhysicalGpuHandle gpu, DisplayHandle, void* s) {
         return api.OnCardDeviceControl(gpu, As<DeviceControl>(s));
     }},
    {"DriverSetting", MakeStructVersion(12320, 1),
     [](DriverApi& api, PhysicalGpuHandle, DisplayHandle, void* s) { return ReadSetting(api, s); }},
};

// Display 1 resolves to GPU 0, so cases that take a display and cases that take a GPU reach the
// same card.
class StructureVersions : public DriverCalls, public ::testing::WithParamInterface<StructureCase> {
  protected:
    DriverStatus CallWith(void* structure) {
        // Display(1) is fetched anew on every call.
        return GetParam().call(api_, FullCard(), Display(1), structure);
    }
};

// The good word on a zeroed buffer must succeed; then four neighbours are refused, version ±1 and
// size ±4: for DeviceControl (16, 1) these are (16, 2), (16, 0), (20, 1) and (12, 1).
TEST_P(StructureVersions, OnlyTheExactSizeAndVersionAreAccepted) {
    const std::uint32_t good = GetParam().versionWord;
    const std::uint32_t size = StructVersionSize(good);
    const std::uint32_t version = StructVersionNumber(good);
    auto buffer = std::make_unique<StructureBuffer>();
    buffer->fill(0);
    (*buffer)[0] = good;
    EXPECT_EQ(CallWith(buffer->data()), status::kOk);

    for (const std::uint32_t refused :
         {MakeStructVersion(size, version + 1), MakeStructVersion(size, version - 1),
          MakeStructVersion(size + 4, version), MakeStructVersion(size - 4, version)}) {
        // A fill pattern unlike zero makes any write by the refused call show up in the comparison
        // below.
        buffer->fill(0xA5A5A5A5u);
        (*buffer)[0] = refused;
        const StructureBuffer before = *buffer;
        EXPECT_EQ(CallWith(buffer->data()), status::kIncompatibleStructVersion)
            << std::hex << refused;
        EXPECT_EQ(*buffer, before) << "a refused structure stays as it was";
    }
    // A null structure is an invalid argument for every case.
    EXPECT_EQ(CallWith(nullptr), status::kInvalidArgument);
}

INSTANTIATE_TEST_SUITE_P(Structures, StructureVersions, ::testing::ValuesIn(kStructureCases),
                         [](const auto& structure) { return structure.param.name; });

// --- other arguments
// -------------------------------------------------------------------------------

struct ArgumentCase {
    const char* name;
    std::function<DriverStatus(DriverApi&, PhysicalGpuHandle)> call;
    DriverStatus expected;
};

// Returns a value-initialized structure by value with the full sizeof(T), for cases that need a
// correct structure so that only the other argument is wrong.
template <typename T>
T Versioned(std::uint32_t version) {
    T structure{};
    structure.version = MakeStructVersion(sizeof(T), version);
    return structure;
}

// Each case has a valid structure and GPU, so only the named argument can cause the refusal: null
// outputs, sensor indexes other than 0 and kAllThermalSensors, cooler indexes or counts past the
// limits, and missing or wrong session handles.
const ArgumentCase kArgumentCases[] = {
    {"RamTypeWithoutOutput",
     [](DriverApi& api, PhysicalGpuHandle gpu) { return api.GetRamType(gpu, nullptr); },
     status::kInvalidArgument},
    {"FbWidthWithoutWidth",
     [](DriverApi& api, PhysicalGpuHandle gpu) {
         std::uint32_t location = 0;
         return api.GetFbWidthAndLocation(gpu, nullptr, &location);
     },
     status::kInvalidArgument},
    {"FbWidthWithoutLocation",
     [](DriverApi& api, PhysicalGpuHandle gpu) {
         std::uint32_t width = 0;
         return api.GetFbWidthAndLocation(gpu, &width, nullptr);
     },
     status::kInvalidArgument},
    {"TachWithoutOutput",
     [](DriverApi& api, PhysicalGpuHandle gpu) { return api.GetTachReading(gpu, nullptr); },
     status::kInvalidArgument},
    {"ThermalSensorIndexOne",
     [](DriverApi& api, PhysicalGpuHandle gpu) {
         auto thermal = Versioned<ThermalSettings>(2);
         return api.GetThermalSettings(gpu, 1, &thermal);
     },
     status::kInvalidArgument},
    {"ThermalSensorIndexNegative",
     [](DriverApi& api, PhysicalGpuHandle gpu) {
         auto thermal = Versioned<ThermalSettings>(2);
         return api.GetThermalSettings(gpu, -1, &thermal);
     },
     status::kInvalidArgument},
    {"CoolerIndexPastTheLast",
     [](DriverApi& api, PhysicalGpuHandle gpu) {
         auto coolers = Versioned<CoolerSettings>(4);
         return api.GetCoolerSettings(gpu, 2, &coolers);
     },
     status::kInvalidArgument},
    {"SetLevelOfCoolerPastTheLast",
     [](DriverApi& api, PhysicalGpuHandle gpu) {
         auto levels = Versioned<CoolerLevels>(1);
         return api.SetCoolerLevels(gpu, 5, &levels);
     },
     status::kInvalidArgument},
    {"RestoreCoolerPastTheLast",
     [](DriverApi& api, PhysicalGpuHandle gpu) {
         const std::uint32_t list[] = {0, 2};
         return api.RestoreCoolerSettings(gpu, list, 2);
     },
     status::kInvalidArgument},
    {"RestoreTooManyCoolers",
     [](DriverApi& api, PhysicalGpuHandle gpu) {
         // Zero-initialized, so every index is 0 and only the count of kMaxCoolers + 1 is out of
         // range.
         const std::array<std::uint32_t, kMaxCoolers + 1> list{};
         return api.RestoreCoolerSettings(gpu, list.data(), kMaxCoolers + 1);
     },
     status::kInvalidArgument},
    {"SessionWithoutOutput",
     [](DriverApi& api, PhysicalGpuHandle) { return api.DRS_CreateSession(nullptr); },
     status::kInvalidArgument},
    {"LoadWithoutSession",
     [](DriverApi& api, PhysicalGpuHandle) { return api.DRS_LoadSettings(nullptr); },
     status::kInvalidArgument},
    {"LoadWithGpuHandleAsSession",
     [](DriverApi& api, PhysicalGpuHandle gpu) {
         // A GPU handle passed as a session is an invalid handle, not an invalid argument.
         return api.DRS_LoadSettings(reinterpret_cast<DriverSettingsSession>(gpu));
     },
     status::kInvalidHandle},
};

class Arguments : public DriverCalls, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(Arguments, AreRefused) {
    EXPECT_EQ(GetParam().call(api_, FullCard()), GetParam().expected);
}

// The case names become test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Refused, Arguments, ::testing::ValuesIn(kArgumentCases),
                         [](const auto& argument) { return argument.param.name; });

}  // namespace
}  // namespace orvexa
