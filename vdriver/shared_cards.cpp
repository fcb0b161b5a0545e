/*
 * Shares each card's state among processes through a POSIX shared-memory object or a file that
 * each of them maps. The mapping holds a header with a process-shared robust mutex, followed by
 * one fixed-stride slot per card; each slot carries a generation, a length, a writing mark and the
 * card's encoding. Attach either creates the object with O_EXCL and fills it, or waits for another
 * creator's ready flag and joins. Around each use of a card, Lock(index) takes the mutex and
 * decodes the slot if another process changed it. Unlock(index) then re-encodes the card, writes
 * the slot if it differs, and releases the mutex.
 */
#include "vdriver/shared_cards.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>
#include <thread>

#include "vdriver/card_state.h"
#include "vdriver/virtual_driver.h"

namespace orvexa::vdriver {
namespace {

constexpr std::uint64_t kMagic = 0x5344524143445651ULL;  // "QVDCARDS" read little-endian
constexpr std::uint32_t kFormat = 1;
constexpr std::uint32_t kReady = 1;
// The header and the slot stride are rounded to this, so every slot starts 64-byte aligned.
constexpr std::size_t kAlignment = 64;
// Twenty cards with a handful of devices each need well under a megabyte.
constexpr std::size_t kMaxMappingBytes = std::size_t{16} << 20U;
// A joiner waits up to two seconds for the creator, pausing 1, 2, 4, 8, 16 and 32 ms and then 50
// ms between looks.
constexpr auto kReadyWait = std::chrono::seconds(2);
constexpr auto kFirstPause = std::chrono::milliseconds(1);
constexpr auto kLongestPause = std::chrono::milliseconds(50);
constexpr int kAttachAttempts = 3;

// Sits at the start of the mapping; fingerprint, gpuCount, slotStride and usedBytes let a process
// tell whether the slots follow its own card layout.
struct MappedHeader {
    std::uint64_t magic;
    std::uint32_t format;
    std::uint32_t ready;  // set last by the creator, with release semantics
    std::uint64_t fingerprint;
    std::uint64_t gpuCount;
    std::uint64_t slotStride;
    std::uint64_t usedBytes;
    pthread_mutex_t mutex;
};

// Precedes each card's encoded bytes within its slot; generation rises on every write, so readers
// can skip cards that have not changed.
struct SlotHeader {
    std::uint64_t generation;
    std::uint64_t length;
    std::uint32_t writing;  // set while a writer copies the encoding in
    std::uint32_t reserved;
};

constexpr std::size_t RoundUp(std::size_t value) {
    // Rounds up to a multiple of kAlignment: 100 gives 128, and 128 stays 128.
    return (value + kAlignment - 1) / kAlignment * kAlignment;
}

constexpr std::size_t kSlotsOffset = RoundUp(sizeof(MappedHeader));

std::string Reason(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// Shared-memory names go to shm_open and others to open, both creating with owner-only
// permissions. O_NOFOLLOW refuses a symbolic link as the last path component.
int OpenObject(const SharedCardsLocation& location, int flags) {
    constexpr mode_t kOwnerOnly = 0600;
    if (location.kind == CardSharing::SharedMemory) {
        return ::shm_open(location.name.c_str(), flags, kOwnerOnly);
    }
    return ::open(location.name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, kOwnerOnly);
}

// Only a regular file this user owns is mapped: anything else is not ours to trust.
bool IsOwnRegularFile(int fd, std::size_t& size) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        info.st_size < 0) {
        return false;
    }
    size = static_cast<std::size_t>(info.st_size);
    return true;
}

std::uint32_t LoadReady(const MappedHeader& header) {
    // The mapping is shared memory written by other processes; the word is only ever accessed
    // atomically once the creator has started.
    return std::atomic_ref<std::uint32_t>(const_cast<std::uint32_t&>(header.ready))
        .load(std::memory_order_acquire);
}

std::uint64_t LoadMagic(const MappedHeader& header) {
    return std::atomic_ref<std::uint64_t>(const_cast<std::uint64_t&>(header.magic))
        .load(std::memory_order_relaxed);
}

// 32-bit FNV-1a over the text's bytes; it tells apart descriptions whose files share a stem.
std::uint32_t Fnv1a32(const std::string& text) {
    std::uint32_t hash = 0x811c9dc5U;
    for (const char c : text) {
        hash = (hash ^ static_cast<std::uint8_t>(c)) * 0x01000193U;
    }
    return hash;
}

}  // namespace

SharedCardsLocation SharedCardsLocationFor(const std::string& machinePath) {
    // A non-empty ORVEXA_VDRIVER_STATE decides the place: "off" returns a default-constructed
    // location, and any other value is a file path.
    if (const char* named = std::getenv("ORVEXA_VDRIVER_STATE"); named != nullptr && *named != 0) {
        const std::string path(named);
        if (path == "off") {
            return {};
        }
        return {CardSharing::File, path};
    }
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(machinePath, error);
    if (error) {
        resolved = machinePath;
    }
    std::array<char, 9> hash{};
    // Example: euid 1000 and /home/u/demo.json give "/orvexa-vdriver-1000-demo-" followed by eight
    // hex digits. The array holds those digits plus the terminating NUL.
    std::snprintf(hash.data(), hash.size(), "%08x", Fnv1a32(resolved.string()));
    return {CardSharing::SharedMemory, "/orvexa-vdriver-" + std::to_string(::geteuid()) + "-" +
                                           resolved.stem().string() + "-" + hash.data()};
}

bool RemoveSharedCards(const SharedCardsLocation& location) {
    int result = 0;
    switch (location.kind) {
        case CardSharing::Private:
            return true;
        case CardSharing::SharedMemory:
            result = ::shm_unlink(location.name.c_str());
            break;
        case CardSharing::File:
            result = ::unlink(location.name.c_str());
            break;
    }
    // A missing object counts as removed, so removing twice succeeds.
    return result == 0 || errno == ENOENT;
}

// Every slot is sized for the largest encoding among the cards, so any card fits: a largest
// encoding of 300 bytes gives RoundUp(24 + 300) = 384. seen_ starts at 0 for every card.
SharedCards::SharedCards(const SharedCardsLocation& location, Cards& cards)
    : cards_(cards), location_(location), seen_(cards.size(), 0) {
    std::size_t largest = 0;
    for (const auto& card : cards_) {
        largest = std::max(largest, EncodedCardSize(*card));
    }
    geometry_.fingerprint = CardLayoutFingerprint(cards_);
    geometry_.gpuCount = cards_.size();
    geometry_.slotStride = RoundUp(sizeof(SlotHeader) + largest);
    geometry_.usedBytes = kSlotsOffset + geometry_.slotStride * cards_.size();
}

SharedCards::~SharedCards() {
    // Releasing needs the mapping, since the mutex lives in it, so the mutex is released before
    // unmapping.
    ReleaseMutex();
    Unmap();
}

std::unique_ptr<SharedCards> SharedCards::Attach(const SharedCardsLocation& location, Cards& cards,
                                                 std::string& error) {
    // A private location shares nothing: the result is no object and an untouched error.
    if (location.kind == CardSharing::Private) {
        return nullptr;
    }
    std::unique_ptr<SharedCards> shared(new SharedCards(location, cards));
    if (shared->geometry_.usedBytes > kMaxMappingBytes) {
        error = "the cards need more shared memory than allowed";
        return nullptr;
    }
    if (location.kind == CardSharing::File) {
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(location.name).parent_path(),
                                            ignored);
    }
    // Each attempt first tries to become the creator; if the object exists, it joins it. An
    // abandoned or corrupt object is removed and the race is run again, up to three times.
    for (int attempt = 0; attempt < kAttachAttempts; ++attempt) {
        // O_EXCL lets exactly one of several racing processes create the object.
        int fd = OpenObject(location, O_RDWR | O_CREAT | O_EXCL);
        if (fd >= 0) {
            return shared->CreateFresh(fd, error) ? std::move(shared) : nullptr;
        }
        if (errno != EEXIST) {
            error = Reason(location.name.c_str());
            return nullptr;
        }
        fd = OpenObject(location, O_RDWR);
        if (fd < 0) {
            if (errno == ENOENT) {
                continue;  // removed since: try to be the creator again
            }
            error = Reason(location.name.c_str());
            return nullptr;
        }
        switch (shared->WaitUntilReady(fd)) {
            case Opened::Ready:
                return shared->JoinReady(fd, error) ? std::move(shared) : nullptr;
            case Opened::Refused:
                ::close(fd);
                error = location.name + " is not a card mapping this program may use";
                return nullptr;
            case Opened::Abandoned:
            case Opened::Corrupt:
                // A creator that died half-way or bytes that are not a card mapping: start over.
                ::close(fd);
                static_cast<void>(RemoveSharedCards(location));
                break;
        }
    }
    error = location.name + ": no usable card mapping";
    return nullptr;
}

bool SharedCards::CreateFresh(int fd, std::string& error) {
    const auto length = static_cast<off_t>(geometry_.usedBytes);
    // ftruncate zero-fills the object, so joiners read magic and ready as 0 until the end of this
    // function.
    if (::ftruncate(fd, length) != 0 || !MapWhole(fd, geometry_.usedBytes, error)) {
        // MapWhole fills error itself, so an empty error means ftruncate failed.
        if (error.empty()) {
            error = Reason("ftruncate");
        }
        ::close(fd);
        // The half-made object is removed so that the next process can create it anew.
        static_cast<void>(RemoveSharedCards(location_));
        return false;
    }
    auto* header = static_cast<MappedHeader*>(map_);
    header->format = kFormat;
    header->fingerprint = geometry_.fingerprint;
    header->gpuCount = geometry_.gpuCount;
    header->slotStride = geometry_.slotStride;
    header->usedBytes = geometry_.usedBytes;
    // Process-shared lets every mapping process use the mutex. Robust makes a holder's death show
    // up as EOWNERDEAD instead of leaving the lock held for ever.
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    const int made = pthread_mutex_init(&header->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    if (made != 0) {
        error = "the shared lock could not be made";
        Unmap();
        static_cast<void>(RemoveSharedCards(location_));
        return false;
    }
    WriteEveryCardLocked();  // nobody else may touch the object before it is ready
    // The magic goes in before ready. The release store pairs with the acquire in LoadReady, so a
    // joiner that sees ready also sees the header and every card written above.
    std::atomic_ref<std::uint64_t>(header->magic).store(kMagic, std::memory_order_relaxed);
    std::atomic_ref<std::uint32_t>(header->ready).store(kReady, std::memory_order_release);
    return true;
}

SharedCards::Opened SharedCards::WaitUntilReady(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + kReadyWait;
    auto pause = kFirstPause;
    while (std::chrono::steady_clock::now() < deadline) {
        std::size_t size = 0;
        // Owner, type and size are checked again on every look, not only once.
        if (!IsOwnRegularFile(fd, size) || size > kMaxMappingBytes) {
            return Opened::Refused;
        }
        if (size > 0 && size < kSlotsOffset) {
            return Opened::Corrupt;  // a creator sizes the object whole before anything else
        }
        // Only the header is mapped for the check; JoinReady later maps the whole object.
        if (size >= kSlotsOffset) {
            void* view = ::mmap(nullptr, sizeof(MappedHeader), PROT_READ, MAP_SHARED, fd, 0);
            if (view == MAP_FAILED) {
                return Opened::Corrupt;
            }
            const auto& header = *static_cast<const MappedHeader*>(view);
            const std::uint64_t magic = LoadMagic(header);
            const std::uint32_t ready = LoadReady(header);
            // Requiring usedBytes to fit within the object's size rejects a header that claims
            // more than the object holds.
            const bool whole = ready == kReady && magic == kMagic && header.format == kFormat &&
                               header.usedBytes >= kSlotsOffset && header.usedBytes <= size;
            ::munmap(view, sizeof(MappedHeader));
            if (whole) {
                return Opened::Ready;
            }
            // Both words still 0 means the creator has sized the object but not finished, so keep
            // waiting. A set ready without a whole header, or a foreign magic, is never going to
            // become valid.
            if (ready != 0 || (magic != 0 && magic != kMagic)) {
                return Opened::Corrupt;
            }
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, kLongestPause);
    }
    // A creator that has not finished within two seconds counts as abandoned.
    return Opened::Abandoned;
}

bool SharedCards::JoinReady(int fd, std::string& error) {
    std::size_t size = 0;
    // An object smaller than this process's layout is grown first. A larger one is mapped whole,
    // since the used area lies at its start.
    if (!IsOwnRegularFile(fd, size) || size > kMaxMappingBytes ||
        (size < geometry_.usedBytes && !GrowTo(fd, size))) {
        error = Reason(location_.name.c_str());
        ::close(fd);
        return false;
    }
    if (!MapWhole(fd, size, error)) {
        ::close(fd);
        return false;
    }
    // The header is compared and possibly rewritten under the lock, so no other process changes it
    // in between.
    if (!LockMutex()) {
        error = "the lock of the shared cards is lost";
        Unmap();
        return false;
    }
    if (!HeaderMatches()) {
        // Another description's cards, or an older one's: this process's cards take over.
        auto* header = static_cast<MappedHeader*>(map_);
        header->fingerprint = geometry_.fingerprint;
        header->gpuCount = geometry_.gpuCount;
        header->slotStride = geometry_.slotStride;
        header->usedBytes = geometry_.usedBytes;
        WriteEveryCardLocked();
    }
    ReleaseMutex();
    return true;
}

bool SharedCards::GrowTo(int fd, std::size_t& size) const {
    // fallocate never shrinks: a process still mapping the longer object must never fault.
    const auto length = static_cast<off_t>(geometry_.usedBytes);
    // When the filesystem does not support fallocate, ftruncate extends the object instead. It is
    // only reached for an object smaller than usedBytes, so it does not shrink anything.
    if (::fallocate(fd, 0, 0, length) != 0 &&
        (errno != EOPNOTSUPP || ::ftruncate(fd, length) != 0)) {
        return false;
    }
    // The size is read again so the caller maps what is really there.
    return IsOwnRegularFile(fd, size) && size >= geometry_.usedBytes && size <= kMaxMappingBytes;
}

void SharedCards::ReleaseMutex() {
    // Without the lock this does nothing, so it is harmless to call on any path.
    if (locked_) {
        locked_ = false;
        pthread_mutex_unlock(&static_cast<MappedHeader*>(map_)->mutex);
    }
}

// On success this object owns fd, and Unmap closes it; on failure the caller still owns fd and
// closes it.
bool SharedCards::MapWhole(int fd, std::size_t length, std::string& error) {
    void* view = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
        error = Reason("mmap");
        return false;
    }
    fd_ = fd;
    map_ = view;
    mapLength_ = length;
    return true;
}

void SharedCards::Unmap() {
    if (map_ != nullptr) {
        ::munmap(map_, mapLength_);
        map_ = nullptr;
        mapLength_ = 0;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    // The lock flag is cleared as well, since the mutex lived in the mapping that is now gone.
    locked_ = false;
}

bool SharedCards::HeaderMatches() const {
    const auto& header = *static_cast<const MappedHeader*>(map_);
    // Besides matching the layout, usedBytes must fit the mapping, so no slot with an index below
    // gpuCount lies past its end.
    return header.magic == kMagic && header.format == kFormat &&
           header.fingerprint == geometry_.fingerprint && header.gpuCount == geometry_.gpuCount &&
           header.slotStride == geometry_.slotStride && header.usedBytes == geometry_.usedBytes &&
           header.usedBytes <= mapLength_;
}

bool SharedCards::LockMutex() {
    auto* header = static_cast<MappedHeader*>(map_);
    const int result = pthread_mutex_lock(&header->mutex);
    if (result == EOWNERDEAD) {
        // A process died holding the lock; what it was writing is repaired below.
        pthread_mutex_consistent(&header->mutex);
        locked_ = true;
        // Slots are repaired only when the layout is this process's own. Otherwise the caller sees
        // the mismatch and either takes over or detaches.
        if (HeaderMatches()) {
            RepairAfterDeadWriterLocked();
        }
        return true;
    }
    locked_ = result == 0;
    return locked_;
}

// On success the mutex stays held until Unlock. When unmapped or detached, nothing is held and
// Unlock does nothing.
void SharedCards::Lock(std::size_t index) {
    if (map_ == nullptr || index >= cards_.size()) {
        return;
    }
    if (!LockMutex()) {
        Detach("the lock of the shared cards is lost");
        return;
    }
    if (!HeaderMatches()) {
        Detach("the shared cards now belong to another machine description");
        return;
    }
    auto* slot = reinterpret_cast<SlotHeader*>(static_cast<std::uint8_t*>(map_) + kSlotsOffset +
                                               index * geometry_.slotStride);
    // The same generation as last seen means the local card already holds this state, so there is
    // nothing to decode.
    if (slot->generation == seen_[index]) {
        return;
    }
    seen_[index] = slot->generation;
    // The length is clamped to the slot's room, so a bad length cannot read into the next slot.
    const std::size_t room = geometry_.slotStride - sizeof(SlotHeader);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(slot + 1),
                                              std::min<std::uint64_t>(slot->length, room));
    // A half-written slot, an oversized length or a failed decode makes the slot untrusted;
    // rewrite_ then makes Unlock overwrite it with this process's card.
    rewrite_ = slot->writing != 0 || slot->length > room || !DecodeCardState(bytes, *cards_[index]);
}

void SharedCards::Unlock(std::size_t index) {
    if (!locked_) {
        return;
    }
    const auto* slot = reinterpret_cast<const SlotHeader*>(
        static_cast<const std::uint8_t*>(map_) + kSlotsOffset + index * geometry_.slotStride);
    EncodeCardState(*cards_[index], encoding_);
    // Writing only on a real change keeps the generation still, so other processes do not decode
    // cards nobody altered.
    const bool changed = rewrite_ || slot->length != encoding_.size() ||
                         std::memcmp(slot + 1, encoding_.data(), encoding_.size()) != 0;
    if (changed) {
        WriteCardLocked(index);
    }
    rewrite_ = false;
    ReleaseMutex();
}

// Does not take the lock itself. It is called by the creator before ready is set, and by a joiner
// that holds the mutex.
void SharedCards::WriteEveryCardLocked() {
    for (std::size_t i = 0; i < cards_.size(); ++i) {
        EncodeCardState(*cards_[i], encoding_);
        WriteCardLocked(i);
    }
}

void SharedCards::WriteCardLocked(std::size_t index) {
    auto* slot = reinterpret_cast<SlotHeader*>(static_cast<std::uint8_t*>(map_) + kSlotsOffset +
                                               index * geometry_.slotStride);
    // encoding_ holds the card's encoding; the geometry leaves room for it. The other processes
    // read the slot only under the lock; the mark is for the one case the lock cannot cover, this
    // process dying half-way, so it must reach memory before the bytes and go only after them.
    std::atomic_ref<std::uint32_t> writing(slot->writing);
    writing.store(1, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(slot + 1, encoding_.data(), encoding_.size());
    slot->length = encoding_.size();
    // max keeps the generation above 0 even after a wrap, so a written slot never equals the 0
    // that seen_ starts from.
    slot->generation = std::max<std::uint64_t>(slot->generation + 1, 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    writing.store(0, std::memory_order_relaxed);
    // Recording this process's own generation stops its next Lock from decoding what it just
    // wrote.
    seen_[index] = slot->generation;
}

void SharedCards::RepairAfterDeadWriterLocked() {
    for (std::size_t i = 0; i < cards_.size(); ++i) {
        const auto* slot = reinterpret_cast<const SlotHeader*>(
            static_cast<const std::uint8_t*>(map_) + kSlotsOffset + i * geometry_.slotStride);
        // A set writing mark means a process died mid-copy; the slot is rebuilt from this
        // process's copy of that card.
        if (slot->writing != 0) {
            EncodeCardState(*cards_[i], encoding_);
            WriteCardLocked(i);
        }
    }
}

// Afterwards map_ is null, so Lock and Unlock return at once and the cards change only locally.
void SharedCards::Detach(const char* why) {
    std::fprintf(stderr,
                 "orvexa virtual driver: %s; this program's cards are its own from now on\n", why);
    ReleaseMutex();
    Unmap();
}

}  // namespace orvexa::vdriver
