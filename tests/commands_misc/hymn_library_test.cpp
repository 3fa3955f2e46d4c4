// The hymn library: the first base folder with a non-empty, readable list wins;
// the sources passed over are logged, an unreadable file stops the search.
#include "app/hymn_library.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "../support/temp_folder.hpp"
#include "../support/test_paths.hpp"
#include "app/app_state.hpp"
#include "events/event_bus.hpp"
#include "events/event_names.hpp"

namespace qv {
namespace {

using testing::TempFolder;
using testing::write_file;

// The messages of the "system-log" events sent while it lives.
class LogCapture {
public:
    LogCapture()
        : m_subscription(event_bus().subscribe([this](std::string_view name, Json const& payload) {
              if (name != events::SYSTEM_LOG) return;
              std::lock_guard lock(m_mutex);
              m_messages.push_back(payload.value("message", ""));
          })) {}

    std::vector<std::string> messages() {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_messages;
    Subscription m_subscription;
};

constexpr char const* TWO_HYMNS =
    R"([{"id": "h1", "title": "Amazing Grace", "sections": [{"label": "Verse 1", "lines": ["Amazing grace"]}]},
        {"id": "h2", "title": "Be Thou My Vision", "sections": [{"label": "Verse 1", "lines": ["Be thou my vision"]}]}])";

std::string hymn_file(std::filesystem::path const& base) {
    return (base / "bible_data" / "hymns.json").string();
}

TEST(LoadHymnLibrary, skips_empty_and_unparseable_sources_and_logs_them) {
    TempFolder first, second, third;
    write_file(hymn_file(first.path()), "[]");
    write_file(hymn_file(second.path()), "[{\"id\": ");
    write_file(hymn_file(third.path()), TWO_HYMNS);
    LogCapture log;

    auto hymns = load_hymn_library({first.path(), second.path(), third.path()});
    ASSERT_TRUE(hymns.ok()) << hymns.error().message;
    ASSERT_TRUE(hymns->is_array());
    ASSERT_EQ(hymns->size(), 2u);
    EXPECT_EQ((*hymns)[0]["id"], "h1");
    EXPECT_EQ((*hymns)[1]["title"], "Be Thou My Vision");

    auto const messages = log.messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "Hymn library: empty at " + hymn_file(first.path()) + ", checking next source");
    EXPECT_TRUE(messages[1].starts_with("Hymn library: unparseable at " + hymn_file(second.path()) + " ("))
        << messages[1];
    EXPECT_TRUE(messages[1].ends_with("), checking next source")) << messages[1];
    EXPECT_EQ(messages[2], "Hymn library: loaded 2 hymns from " + hymn_file(third.path()));
}

TEST(LoadHymnLibrary, unreadable_file_stops_the_search) {
    TempFolder first, second;
    // A folder where the file should be: it exists but cannot be read as a file.
    std::filesystem::create_directories(hymn_file(first.path()));
    write_file(hymn_file(second.path()), TWO_HYMNS);

    auto hymns = load_hymn_library({first.path(), second.path()});
    ASSERT_FALSE(hymns.ok());
    EXPECT_EQ(hymns.error().message,
              "hymns.json unreadable at " + hymn_file(first.path()) + ": is a directory");
}

TEST(LoadHymnLibrary, no_hymn_file_anywhere_is_an_empty_list_without_log) {
    TempFolder first, second;
    write_file(hymn_file(second.path()), "[]");
    LogCapture log;
    auto hymns = load_hymn_library({first.path() / "missing", first.path()});
    ASSERT_TRUE(hymns.ok());
    EXPECT_EQ(*hymns, Json::array());
    EXPECT_TRUE(log.messages().empty());
}

TEST(ParseHymnList, answers_songs_as_the_song_writer_writes_them) {
    auto hymns = parse_hymn_list(R"([{"id": "h1", "title": "T", "sections": []}])");
    ASSERT_TRUE(hymns.ok()) << hymns.error().message;
    ASSERT_EQ(hymns->size(), 1u);
    // Keys the file left out are written too, as the song record's defaults.
    EXPECT_TRUE((*hymns)[0].contains("author"));
    EXPECT_EQ((*hymns)[0]["arrangement"], Json::array());
}

TEST(ParseHymnList, refuses_what_is_not_a_list_of_songs) {
    for (char const* text :
         {"{}", "[] []", "\"hymns\"", R"([{"id": "h1"}])",
          R"([{"id": "h1", "id": "h2", "title": "T", "sections": []}])",
          R"([{"id": "h1", "title": "T", "sections": [{"label": "V", "lines": [], "lines": []}]}])"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_hymn_list(text).ok());
    }
}

// The file is parsed once and kept until it changes: a rewrite that keeps the
// time and size is not seen, a new time is.
TEST(LoadHymnLibrary, keeps_the_parsed_file_until_its_time_changes) {
    TempFolder base;
    auto const path = hymn_file(base.path());
    write_file(path, TWO_HYMNS);
    auto const first = load_hymn_songs({base.path()});
    ASSERT_TRUE(first.ok()) << first.error().message;
    auto const stamp = std::filesystem::last_write_time(path);

    std::string changed = TWO_HYMNS;
    changed.replace(changed.find("Amazing Grace"), 13, "Amazing Peace");
    write_file(path, changed);
    std::filesystem::last_write_time(path, stamp);
    EXPECT_EQ(load_hymn_songs({base.path()}).value().at(0).title, "Amazing Grace");

    std::filesystem::last_write_time(path, stamp + std::chrono::seconds(2));
    EXPECT_EQ(load_hymn_songs({base.path()}).value().at(0).title, "Amazing Peace");
}

// The remote control keys what it derives from the hymns on the shared list: it stays
// the same list while the file is unchanged, and becomes another once it changes.
TEST(LoadHymnLibrary, the_shared_list_stays_the_same_until_the_file_changes) {
    TempFolder base;
    auto const path = hymn_file(base.path());
    write_file(path, TWO_HYMNS);
    AppState state;
    state.resource_dir = base.path();
    auto const first = load_shared_hymn_songs(state).value();
    EXPECT_EQ(load_shared_hymn_songs(state).value(), first);
    EXPECT_EQ(first->size(), 2u);

    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(2));
    auto const changed = load_shared_hymn_songs(state).value();
    EXPECT_NE(changed, first);
    EXPECT_EQ(*changed, *first);
}

// The collection shipped in the resource folder reads, and every hymn has lines.
TEST(LoadHymnLibrary, the_shipped_collection_reads) {
    auto const hymns = load_hymn_songs({std::filesystem::path(QV_SOURCE_DIR) / "resources"});
    ASSERT_TRUE(hymns.ok()) << hymns.error().message;
    EXPECT_GE(hymns->size(), 12u);
    for (auto const& hymn : *hymns) {
        SCOPED_TRACE(hymn.title);
        EXPECT_FALSE(hymn.id.empty());
        EXPECT_GE(hymn.sections.size(), 2u);
        for (auto const& section : hymn.sections) EXPECT_FALSE(section.lines.empty());
    }
}

}  // namespace
}  // namespace qv
