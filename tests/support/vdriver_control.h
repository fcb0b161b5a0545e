// A C++ view of the virtual driver's control interface, for tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vdriver/control.h"

namespace orvexa::test {

inline std::vector<std::string> DriverEvents() {
    std::vector<std::string> events;
    const size_t count = ovd_event_count();
    for (size_t i = 0; i < count; ++i) {
        std::string line(ovd_event(i, nullptr, 0) + 1, '\0');
        ovd_event(i, line.data(), line.size());
        line.resize(line.size() - 1);
        events.push_back(line);
    }
    return events;
}

// The I2C transfers among the recorded events, in order.
inline std::vector<std::string> I2cLines() {
    std::vector<std::string> lines;
    for (const std::string& line : DriverEvents()) {
        if (line.rfind("i2c ", 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

// A machine description the program folder ships, by name.
inline std::string Shipped(const std::string& name) {
    return std::string(ORVEXA_PROGRAM_DIR) + "/machines/" + name + ".json";
}

// The calls made, without their GPU and status, for when only the order matters.
inline std::vector<std::string> DriverCallIds() {
    std::vector<std::string> ids;
    for (const std::string& line : DriverEvents()) {
        ids.push_back(line.substr(0, line.find(" gpu=")));
    }
    return ids;
}

inline std::string DriverLastError() {
    std::string text(ovd_last_error(nullptr, 0) + 1, '\0');
    ovd_last_error(text.data(), text.size());
    text.resize(text.size() - 1);
    return text;
}

inline std::string TestMachine(const std::string& name) {
    return std::string(ORVEXA_TEST_MACHINES_DIR) + "/" + name + ".json";
}

// Every test starts from a clean virtual driver with a machine loaded and virtual time.
class VirtualDriverTest : public ::testing::Test {
  protected:
    void LoadMachine(const std::string& nameOrPath) {
        ovd_reset();
        ovd_set_trace_path(nullptr);
        ASSERT_EQ(ovd_load_machine(nameOrPath.c_str()), 0) << DriverLastError();
        ovd_use_virtual_time();
    }
    void TearDown() override { ovd_reset(); }
};

}  // namespace orvexa::test
