// The process-wide last live verse record.
#include "output/live_verse.hpp"

#include <mutex>

namespace qv {

namespace {

struct Shared {
    std::mutex mutex;
    LiveVerseRecord record;
};

Shared& shared() {
    static Shared instance;
    return instance;
}

}  // namespace

void record_live_verse(Verse const& verse) {
    auto& state = shared();
    std::lock_guard lock(state.mutex);
    state.record.book = verse.book;
    state.record.chapter = static_cast<std::uint32_t>(verse.chapter);
    state.record.verse = static_cast<std::uint32_t>(verse.verse);
    state.record.set_at = std::chrono::steady_clock::now();
}

void clear_live_verse() {
    auto& state = shared();
    std::lock_guard lock(state.mutex);
    state.record.book.reset();
}

LiveVerseRecord last_live_verse() {
    auto& state = shared();
    std::lock_guard lock(state.mutex);
    return state.record;
}

}  // namespace qv
