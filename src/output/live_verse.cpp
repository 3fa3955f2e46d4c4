// The process-wide live-verse marker.
#include "output/live_verse.hpp"

#include <algorithm>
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

// A stored verse number is never negative; a record that says otherwise counts as 0.
std::uint32_t verse_number(std::int32_t number) { return static_cast<std::uint32_t>(std::max(number, 0)); }

void store(LiveVerseRecord record) {
    auto& state = shared();
    std::lock_guard lock(state.mutex);
    state.record = std::move(record);  // moves only: nothing inside the lock can throw
}

}  // namespace

void record_live_verse(Verse const& verse) {
    store({verse.book, verse_number(verse.chapter), verse_number(verse.verse),
           std::chrono::steady_clock::now()});
}

void record_live_reference(std::string book, std::uint32_t chapter, std::uint32_t verse,
                           std::chrono::steady_clock::time_point at) {
    store({std::move(book), chapter, verse, at});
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
