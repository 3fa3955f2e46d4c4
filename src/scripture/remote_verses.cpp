// The remote control's verse helpers.
#include "scripture/remote_verses.hpp"

#include "scripture/scripture_errors.hpp"

namespace qv {

// Turns the store's optional previous verse into a plain result, so that an absent verse reaches
// the caller as a not-found error, and hands verse lists to the JSON converter.
Result<Verse> prev_verse_or_error(BibleStore& store, std::string_view book, std::int32_t chapter,
                                  std::int32_t verse, std::string_view version) {
    auto previous = TRY(store.fetch_prev_verse(book, chapter, verse, version));
    if (!previous) return Error::not_found(scripture::errors::no_previous_verse());
    return std::move(*previous);
}

Json verses_to_values(std::vector<Verse> const& verses) { return json::to_value(verses); }

}  // namespace qv
