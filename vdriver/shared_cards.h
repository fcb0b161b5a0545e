// One set of virtual cards for every program on the machine. Real cards keep what a program
// wrote (power and thermal limits, manual fan level, clock controls, device registers) until the
// machine restarts, and every program sees the same values at once; so orvexactl and the window,
// running side by side, share the kept state of each card through one mapping per machine
// description, under a lock that every process takes.
//
// The mapping holds a header (magic, format, a fingerprint of the cards' layout, a "ready" word
// the creator publishes last, a robust process-shared mutex) and one fixed-size slot per card: a
// generation counter, a "writing" mark and the card's encoding (card_state.h). A process decodes
// a slot only when its generation moved since the process last looked, and writes it back only
// when the card's encoding changed, so one call costs one card's work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvexa::vdriver {

struct VirtualGpu;

enum class CardSharing : std::uint8_t {
    Private,       // the cards belong to this process alone
    SharedMemory,  // a POSIX shared-memory object, gone when the machine restarts
    File,          // a regular file, mapped shared
};

struct SharedCardsLocation {
    CardSharing kind = CardSharing::Private;
    std::string name;  // the shared-memory object's name or the file's path
};

// Where the cards of the description at `machinePath` are shared: ORVEXA_VDRIVER_STATE names a
// file ("off": private); without it, a shared-memory object named for this user and this
// description ("/orvexa-vdriver-<uid>-<stem>-<hash of the resolved path>").
[[nodiscard]] SharedCardsLocation SharedCardsLocationFor(const std::string& machinePath);

// Removes the shared object, so the next program finds the cards as described; processes still
// attached keep their mapping. True when nothing is left there.
[[nodiscard]] bool RemoveSharedCards(const SharedCardsLocation& location);

class SharedCards {
  public:
    using Cards = std::vector<std::unique_ptr<VirtualGpu>>;

    // Attaches `cards` to the shared object: the first process writes its own cards there, later
    // ones take the cards from it at their first call on each card. A process whose cards have
    // another layout writes its own over it. Nullptr, with the reason in `error`, when the
    // cards stay private. `cards` must outlive the result.
    [[nodiscard]] static std::unique_ptr<SharedCards> Attach(const SharedCardsLocation& location,
                                                             Cards& cards, std::string& error);
    ~SharedCards();
    SharedCards(const SharedCards&) = delete;
    SharedCards& operator=(const SharedCards&) = delete;

    // Takes the shared lock and brings card `index` to what the other processes wrote.
    void Lock(std::size_t index);
    // Writes card `index` to its slot when it changed, then releases the shared lock.
    void Unlock(std::size_t index);

    // False once the object no longer fits this process's cards; the cards are private then.
    [[nodiscard]] bool Attached() const { return map_ != nullptr; }

  private:
    struct Geometry {
        std::uint64_t fingerprint = 0;
        std::uint64_t gpuCount = 0;
        std::uint64_t slotStride = 0;
        std::uint64_t usedBytes = 0;
    };
    enum class Opened : std::uint8_t { Ready, Abandoned, Corrupt, Refused };

    SharedCards(const SharedCardsLocation& location, Cards& cards);
    bool CreateFresh(int fd, std::string& error);
    Opened WaitUntilReady(int fd);
    bool JoinReady(int fd, std::string& error);
    bool GrowTo(int fd, std::size_t& size) const;
    bool MapWhole(int fd, std::size_t length, std::string& error);
    void ReleaseMutex();
    void Unmap();
    [[nodiscard]] bool HeaderMatches() const;
    bool LockMutex();
    void WriteEveryCardLocked();
    void WriteCardLocked(std::size_t index);
    void RepairAfterDeadWriterLocked();
    void Detach(const char* why);

    Cards& cards_;
    SharedCardsLocation location_;
    Geometry geometry_;
    int fd_ = -1;
    void* map_ = nullptr;
    std::size_t mapLength_ = 0;
    bool locked_ = false;
    bool rewrite_ = false;                // the slot failed its checks and is written anew
    std::vector<std::uint64_t> seen_;     // per card, the generation last taken or written
    std::vector<std::uint8_t> encoding_;  // reused between calls
};

// Holds the shared lock for one driver call on one card; nothing when the cards are private.
class CardLease {
  public:
    CardLease(SharedCards* shared, std::size_t index) : shared_(shared), index_(index) {
        if (shared_ != nullptr) {
            shared_->Lock(index_);
        }
    }
    ~CardLease() {
        if (shared_ != nullptr) {
            shared_->Unlock(index_);
        }
    }
    CardLease(const CardLease&) = delete;
    CardLease& operator=(const CardLease&) = delete;

  private:
    SharedCards* shared_;
    std::size_t index_;
};

}  // namespace orvexa::vdriver
