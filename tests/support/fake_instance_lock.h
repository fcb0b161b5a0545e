// An instance lock that answers what the test says, and counts its releases.
#pragma once

#include "platform/instance_lock.h"

namespace orvexa::test {

class FakeInstanceLock final : public platform::InstanceLock {
  public:
    explicit FakeInstanceLock(platform::InstanceClaim scripted = platform::InstanceClaim::First)
        : answer(scripted) {}
    platform::InstanceClaim Claim() override {
        ++claims;
        held = answer == platform::InstanceClaim::First;
        return answer;
    }
    void Release() override {
        if (held) {
            ++releases;
        }
        held = false;
    }

    platform::InstanceClaim answer;
    bool held = false;
    int claims = 0;
    int releases = 0;
};

}  // namespace orvexa::test
