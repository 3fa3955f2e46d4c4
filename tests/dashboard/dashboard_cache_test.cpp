/*
 * Exercises the cloud sync cache from its file on disk to the choice of what to download next. A
 * pull's lists enter through apply_pulled_lists, which replaces or merges the stored lists and
 * sets the cursors. The listed revisions are then compared with the stored presentation contents,
 * and storing a fetched content takes its id off the list of those needed. Most expectations are
 * written as JSON text, so the order of records and their values are checked together.
 */
#include "store/dashboard_cache.hpp"

#include <gtest/gtest.h>

#include "../support/temp_folder.hpp"

namespace qv {
namespace {

using testing::read_file;
using testing::TempFolder;
using testing::write_file;

Json parse(std::string const& text) { return json::parse(text).value(); }

std::vector<Json> list(std::string const& text) { return parse(text).get<std::vector<Json>>(); }

// Joins the whole records as compact JSON, not just their ids, so a comparison also shows which
// version of a record survived. An empty list gives an empty string.
std::string ids(std::vector<Json> const& records) {
    std::string out;
    for (auto const& record : records) {
        if (!out.empty()) out += ",";
        out += json::write_compact(record);
    }
    return out;
}

TEST(SyncCache, loads_only_a_complete_file_of_this_version_and_organization) {
    TempFolder folder;
    auto const path = folder / "cloud-sync-cache.json";
    std::string const good =
        R"({"version":1,"organizationId":"org-1","planCursor":5,"presentationCursor":7,"servicePlans":[],)"
        R"("presentations":[],"presentationDetails":{},"deletedPlans":[]})";
    struct Case {
        char const* name;
        std::string text;  // "" for no file
        std::string organization;
        FullPull full;
        bool used;
    };
    // The broken texts are cut from the good one so that a single thing is wrong in each. For
    // version 2, everything from the first comma on is reused; for the missing deletedPlans, the
    // text is cut before that member and closed with a brace, so it is still valid JSON.
    Case const cases[] = {
        {"good", good, "org-1", FullPull::No, true},
        {"full pull asked", good, "org-1", FullPull::Yes, false},
        {"other organization", good, "org-2", FullPull::No, false},
        {"no file", "", "org-1", FullPull::No, false},
        {"version 2", R"({"version":2)" + good.substr(good.find(',')), "org-1", FullPull::No, false},
        {"no deletedPlans", good.substr(0, good.find(",\"deletedPlans\"")) + "}", "org-1", FullPull::No,
         false},
        {"text after the object", good + " x", "org-1", FullPull::No, false},
        {"negative cursor",
         R"({"version":1,"organizationId":"org-1","planCursor":-1)" +
             good.substr(good.find(",\"presentationCursor\"")),
         "org-1", FullPull::No, false},
        {"not JSON", "{", "org-1", FullPull::No, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's file has to go, or "no file" would find it. Removing a file that is
        // not there is not an error, which covers the first round.
        std::filesystem::remove(path);
        if (!c.text.empty()) write_file(path, c.text);
        auto cache = load_sync_cache(path, c.organization, c.full);
        ASSERT_EQ(cache.has_value(), c.used);
        if (cache) {
            EXPECT_EQ(cache->plan_cursor, 5u);
            EXPECT_EQ(cache->presentation_cursor, 7u);
        }
    }
}

TEST(SyncCache, saves_compact_with_the_members_in_order_and_reads_back) {
    TempFolder folder;
    // Nothing here creates "sub", so saving has to.
    auto const path = folder / "sub" / "cloud-sync-cache.json";
    CloudSyncCache cache{.organization_id = "org-1", .plan_cursor = 3};
    cache.service_plans = list(R"([{"title":"Sunday","id":"p1"}])");
    cache.presentation_details["d1"] = parse(R"({"slides":[],"revision":2})");
    save_sync_cache(path, cache);
    // The outer members come in a fixed order, while keys inside the records come out sorted: the
    // plan was given with title first and is written with id first. The cursor that was not set is
    // written as 0.
    EXPECT_EQ(read_file(path),
              R"({"version":1,"organizationId":"org-1","planCursor":3,"presentationCursor":0,)"
              R"("servicePlans":[{"id":"p1","title":"Sunday"}],"presentations":[],)"
              R"("presentationDetails":{"d1":{"revision":2,"slides":[]}},"deletedPlans":[]})");
    auto loaded = load_sync_cache(path, "org-1", FullPull::No);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->presentation_details.at("d1"), cache.presentation_details.at("d1"));
}

TEST(SyncCache, merges_by_id) {
    struct Case {
        char const* name;
        std::string stored;
        std::string incoming;
        std::string replacing;
        std::string keeping;
    };
    // Both merges append unknown ids and differ only on known ones: with b at v 1 stored and v 2
    // arriving, replacing gives 2 in the same position and keeping leaves 1. An arriving record
    // needs a string id, so the number 5 is dropped, but a stored record without an id stays where
    // it is.
    Case const cases[] = {
        {"replace in place, append new", R"([{"id":"a","v":1},{"id":"b","v":1}])",
         R"([{"id":"b","v":2},{"id":"c"}])", R"({"id":"a","v":1},{"id":"b","v":2},{"id":"c"})",
         R"({"id":"a","v":1},{"id":"b","v":1},{"id":"c"})"},
        {"records without an id are dropped", R"([])", R"([{"v":1},{"id":5},"x",{"id":"a"}])",
         R"({"id":"a"})", R"({"id":"a"})"},
        {"appended records take part", R"([])", R"([{"id":"a","v":1},{"id":"a","v":2}])",
         R"({"id":"a","v":2})", R"({"id":"a","v":1})"},
        {"the first of two stored records is the one replaced",
         R"([{"id":"a","v":1},{"v":0},{"id":"a","v":2}])", R"([{"id":"a","v":3}])",
         R"({"id":"a","v":3},{"v":0},{"id":"a","v":2})", R"({"id":"a","v":1},{"v":0},{"id":"a","v":2})"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The merge changes the list in place, so each variant starts from its own copy.
        auto replaced = list(c.stored);
        merge_by_id_replacing(replaced, list(c.incoming));
        EXPECT_EQ(ids(replaced), c.replacing);
        auto kept = list(c.stored);
        merge_by_id_keeping(kept, list(c.incoming));
        EXPECT_EQ(ids(kept), c.keeping);
    }
}

TEST(SyncCache, deleted_plans_keep_the_latest_200_in_ascending_order) {
    CloudSyncCache cache{.organization_id = "org"};
    ServicePlanList plans;
    // 250 records: 10 without "deletedAt" first in arrival, then keys 250..11 falling, with a tie.
    for (int i = 0; i < 10; ++i) plans.deleted_plans.push_back(Json{{"id", "none-" + std::to_string(i)}});
    for (int key = 250; key > 10; --key) {
        plans.deleted_plans.push_back(Json{{"id", "d" + std::to_string(key)}, {"deletedAt", key}});
    }
    plans.deleted_plans.push_back(Json{{"id", "tie"}, {"deletedAt", 250}});
    // Empty flags mean a full pull: the arriving lists take the place of the stored ones.
    apply_pulled_lists(cache, plans, {}, "org", {});
    ASSERT_EQ(cache.deleted_plans.size(), 200u);
    // Of the 251 records the lowest 51 go: the ten without "deletedAt", which sort first, and keys
    // 11 to 51. Keys 52 to 250 are 199 records, and the tie makes 200.
    EXPECT_EQ(cache.deleted_plans.front()["deletedAt"], 52);
    EXPECT_EQ(cache.deleted_plans[198]["id"], "d250");  // equal keys keep their order of arrival
    EXPECT_EQ(cache.deleted_plans[199]["id"], "tie");

    // Arriving again in an incremental pull, a deleted plan keeps its first record.
    ServicePlanList again{.deleted_plans = list(R"([{"id":"d250","deletedAt":999,"again":true}])"),
                          .cursor = 9};
    apply_pulled_lists(cache, again, {}, "org", {.plans = true});
    EXPECT_EQ(cache.deleted_plans.size(), 200u);
    // Had the new record won, its key 999 would also have moved it to the end. The id is already
    // known, so nothing is appended and the size stays at 200.
    EXPECT_FALSE(cache.deleted_plans[198].contains("again"));
    EXPECT_EQ(cache.plan_cursor, 9u);
}

TEST(SyncCache, applies_lists_full_or_incremental) {
    CloudSyncCache cache{.organization_id = "old", .plan_cursor = 4, .presentation_cursor = 4};
    cache.service_plans = list(R"([{"id":"p1","v":1},{"id":"p2"}])");
    cache.presentations = list(R"([{"id":"s1","revision":1}])");

    // The plan p3 arrives both as a plan and as deleted; the deletion wins in both runs below.
    ServicePlanList plans{.service_plans = list(R"([{"id":"p1","v":2},{"title":"no id"},{"id":"p3"}])"),
                          .deleted_plans = list(R"([{"id":"p3","deletedAt":1}])"),
                          .cursor = 0};
    PresentationList presentations{.presentations = list(R"([{"id":"s2"}])"), .cursor = 8};

    auto incremental = cache;
    apply_pulled_lists(incremental, plans, presentations, "org", {.plans = true, .presentations = true});
    // Merging updates p1, keeps p2 although the pull does not mention it, and drops the record
    // without an id.
    EXPECT_EQ(ids(incremental.service_plans), R"({"id":"p1","v":2},{"id":"p2"})");
    EXPECT_EQ(ids(incremental.presentations), R"({"id":"s1","revision":1},{"id":"s2"})");
    // The cursor is taken as it arrives, even when it is lower than the stored 4.
    EXPECT_EQ(incremental.plan_cursor, 0u);
    EXPECT_EQ(incremental.presentation_cursor, 8u);
    EXPECT_EQ(incremental.organization_id, "org");

    auto full = cache;
    apply_pulled_lists(full, plans, presentations, "org", {});
    // A full pull does not merge, so p2 disappears and the record without an id stays. Deleted
    // plans are still taken out.
    EXPECT_EQ(ids(full.service_plans), R"({"id":"p1","v":2},{"title":"no id"})");
    EXPECT_EQ(ids(full.presentations), R"({"id":"s2"})");
}

TEST(SyncCache, chooses_the_contents_to_fetch) {
    CloudSyncCache cache;
    // Plans ask for content through their items. Only the exact type "presentation" with a
    // sourceId that is not blank counts, so x and y are never requested, and items that are not a
    // list are passed over.
    cache.service_plans = list(R"([
        {"id":"p1","items":[{"type":"presentation","sourceId":"a"},{"type":"Presentation","sourceId":"x"},
                            {"type":"presentation","sourceId":"  "},{"type":"song","sourceId":"y"},
                            {"type":"presentation","sourceId":"b"}]},
        {"id":"p2","items":[{"type":"presentation","sourceId":"a"}]},
        {"id":"p3","items":"not a list"}])");
    cache.presentations = list(R"([{"id":"a","revision":5},{"id":"c"},{"id":"d","revision":5},
                                   {"id":"e","revision":5},{"id":" "},{"id":"b","revision":3}])");
    cache.presentation_details["a"] = parse(R"({"revision":4})");  // older: fetched
    cache.presentation_details["c"] = parse(R"({"slides":[]})");   // no expected revision: kept
    cache.presentation_details["d"] = parse(R"({"slides":[]})");   // no revision stored: fetched
    cache.presentation_details["e"] = parse(R"({"revision":5})");  // current: kept
    // Plans and presentations both name a and b, yet each id is listed once. Nothing is stored for
    // b, so it is fetched whatever its revision; the blank id is left out.
    EXPECT_EQ(presentation_ids_needing_content(cache), (std::vector<std::string>{"a", "b", "d"}));

    store_presentation_content(cache, "a", parse(R"({"revision":5})"));
    store_presentation_content(cache, "b", parse(R"({"revision":3})"));
    store_presentation_content(cache, "d", parse(R"({"revision":5})"));
    // The stored revisions now equal the listed ones, 5 for a and d and 3 for b, so a second round
    // would fetch nothing.
    EXPECT_TRUE(presentation_ids_needing_content(cache).empty());
}

}  // namespace
}  // namespace qv
