// The prepared bundle: pinned by its digest, streamed under a size limit, each
// entry read through a bound and installed only when it matches the user's own
// Bible text; cancellation, and every failure sentence.
#include "scripture/theme/prepared_bundle.hpp"

#include <gtest/gtest.h>
#include <zip.h>

#include "events/event_bus.hpp"
#include "theme_world.hpp"

namespace qv {
namespace {

using testing::EventRecorder;
namespace fs = std::filesystem;

// A ZIP archive of the given entries (name -> bytes), deflated.
std::string zip_of(std::vector<std::pair<std::string, std::string>> const& entries) {
    testing::TempFolder folder;
    auto const path = folder / "bundle.zip";
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(archive, nullptr);
    for (auto const& [name, bytes] : entries) {
        // The final 0 tells libzip not to free the buffer, to which it merely points until
        // zip_close reads it. The bytes must therefore outlive the loop. They do, because the loop
        // binds references into the caller's vector; a copy made inside the loop body would be
        // gone by then.
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        EXPECT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0);
    }
    // libzip writes the archive to disk in this call, so the file can be read back only
    // afterwards.
    EXPECT_EQ(zip_close(archive), 0);
    return testing::read_file(path);
}

// SetUp runs one preparation, keeps the ASV and WEB index files as bytes and deletes them from the
// folder. A test can then put these bytes into a bundle and serve it from m_hub. They match the
// user's Bible until a test changes a verse or the entry itself.
class PreparedBundle : public testing::ThemeWorld {
protected:
    void SetUp() override {
        ThemeWorld::SetUp();
        // A skip inside the base SetUp returns from that function alone. Without this check the
        // rest would go on with a world that is not set up.
        if (IsSkipped()) return;
        // One preparation makes index files that fit this Bible and model exactly.
        prepare();
        ASSERT_EQ(m_state->snapshot_status().state, "ready");
        for (auto version : {"ASV", "WEB"}) {
            m_indexes[version] = testing::read_file(semantic_index_path(semantic_folder(), version));
        }
        // The width comes from the ASV file on disk, so this has to run before remove_indexes().
        m_dimension = read_semantic_index(semantic_index_path(semantic_folder(), "ASV"))->dimension;
        remove_indexes();
        restart();
    }
    void remove_indexes() {
        for (auto version : {"NKJV", "ASV", "WEB"})
            fs::remove(semantic_index_path(semantic_folder(), version));
    }
    std::string entry_name(std::string const& version) const {
        return semantic_index_path(semantic_folder(), version).filename().string();
    }
    // The pinned digest is computed from the bytes given here, and a body already set in the route
    // is overwritten by them. A test that wants the served file to differ from the pin must set
    // the route again afterwards.
    void publish_bundle(std::string const& bytes, testing::HubRoute route = {}) {
        route.body = bytes;
        m_hub.route("/bundle.zip", route);
        write_sources(m_hub.url() + "/bundle.zip", sha256_hex(bytes));
    }
    // Versions whose passages cannot be collected are skipped. The fingerprint joins the local
    // text with the digest of the model files, so an entry made from the same text by another
    // model does not match either.
    std::vector<PreparedVersion> versions() {
        std::vector<PreparedVersion> out;
        for (auto version : SUPPORTED_INDEX_TRANSLATIONS) {
            auto translation = collect_canonical_passages(*m_store, version);
            if (translation)
                out.push_back(
                    {std::string(version), translation->passages,
                     index_fingerprint_for_model(translation->fingerprint, tiny_embedding_digest())});
        }
        return out;
    }
    // Calls the download step directly, without the job around it. The value is the number of
    // index files installed, so 0 is a success that had nothing to install.
    Result<std::size_t> download(BundleLimits limits = {}) {
        auto const sources = read_theme_sources(m_root.path()).value();
        return download_semantic_files(*m_state, sources, versions(), m_dimension, limits);
    }
    fs::path part_file() const { return semantic_folder() / "prebuilt-bundle.zip.part"; }

    std::map<std::string, std::string> m_indexes;
    std::uint32_t m_dimension = 0;
};

TEST_F(PreparedBundle, installs_the_matching_entries_and_the_job_builds_only_the_rest) {
    open_bible(testing::theme_bible_rows({"NKJV", "ASV", "WEB"}));
    // NKJV is left out, so the job has to build that index itself.
    publish_bundle(zip_of({{entry_name("ASV"), m_indexes["ASV"]},
                           {entry_name("WEB"), m_indexes["WEB"]},
                           {"README.txt", "other entries are ignored"}}));
    EventRecorder recorder;
    prepare();
    EXPECT_EQ(m_state->snapshot_status().message, "Theme matching is ready for NKJV, ASV, WEB.");
    for (std::string const expected :
         {"Checking for prepared theme data…", "Downloading theme-matching data… 0 MB",
          "Loading prepared theme data…"}) {
        EXPECT_TRUE(has_message(recorder, expected)) << expected;
    }
    // The count runs over the three versions, installed or built, hence 1/3 for the one being
    // built. The missing ASV and WEB messages matter: equal file bytes alone could also come from
    // a fresh build.
    EXPECT_TRUE(has_message_starting(recorder, "Preparing NKJV (1/3) Bible passages"));
    EXPECT_FALSE(has_message_starting(recorder, "Preparing ASV (2/3) Bible passages"));
    EXPECT_FALSE(has_message_starting(recorder, "Preparing WEB (3/3) Bible passages"));
    EXPECT_EQ(testing::read_file(semantic_index_path(semantic_folder(), "ASV")), m_indexes["ASV"]);
    EXPECT_FALSE(fs::exists(part_file()));

    // Everything valid now: no request at all.
    int const requests = m_hub.requests("/bundle.zip");
    EventRecorder quiet;
    auto again = download();
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, 0u);
    EXPECT_EQ(m_hub.requests("/bundle.zip"), requests);
    EXPECT_TRUE(quiet.payloads("ai-semantic-status").empty());
}

TEST_F(PreparedBundle, an_entry_for_other_text_or_another_width_or_too_large_is_not_installed) {
    auto other_width = read_semantic_index(semantic_index_path(semantic_folder(), "ASV"));
    ASSERT_FALSE(other_width.ok());  // removed in SetUp
    // Passages and fingerprint stay those of WEB, so the width is the one thing that does not fit.
    SemanticIndex wide = load_semantic_index(m_indexes["WEB"]).value();
    wide.dimension = m_dimension * 2;
    std::vector<std::int8_t> doubled;
    // Repeats each record's vector: with a width of d, record 1 lies at d to 2d - 1 in the old
    // array and at 2d to 4d - 1 in the new one. The total is then passages times the doubled
    // width, which the writer insists on.
    for (std::size_t record = 0; record < wide.passages.size(); ++record) {
        auto first = wide.vectors.begin() + static_cast<std::ptrdiff_t>(record * m_dimension);
        doubled.insert(doubled.end(), first, first + m_dimension);
        doubled.insert(doubled.end(), first, first + m_dimension);
    }
    wide.vectors = doubled;
    ASSERT_TRUE(write_semantic_index(m_root / "wide.index", wide).ok());
    // One verse of the local ASV differs from the text the bundle was made from.
    auto rows = testing::theme_bible_rows({"ASV", "WEB", "NIV"});
    for (auto& row : rows) {
        if (row.version == "ASV" && row.verse == 1 && row.title == "Psalms")
            row.text = "The LORD is my shepherd.";
    }
    open_bible(rows);
    // The digest matches, so each entry is judged by itself: ASV by its text, WEB by its width,
    // NIV by its size. The zeros deflate to very little, so the bundle stays small although this
    // entry unpacks to 10,485,760 bytes.
    publish_bundle(zip_of({{entry_name("ASV"), m_indexes["ASV"]},
                           {entry_name("WEB"), testing::read_file(m_root / "wide.index")},
                           {entry_name("NIV"), std::string(10 * 1024 * 1024, '\0')}}));
    auto installed = download();
    // Entries that do not fit are passed over and are no error.
    ASSERT_TRUE(installed.ok()) << installed.error().message;
    EXPECT_EQ(*installed, 0u);
    for (auto version : {"ASV", "WEB", "NIV"})
        EXPECT_FALSE(fs::exists(semantic_index_path(semantic_folder(), version)));
    EXPECT_FALSE(fs::exists(part_file()));
}

TEST_F(PreparedBundle, every_failure_has_its_sentence_and_leaves_the_temporary_file_as_it_should) {
    std::string const bundle = zip_of({{entry_name("ASV"), m_indexes["ASV"]}});
    struct Case {
        char const* name;
        std::function<void()> arrange;
        std::uint64_t limit;
        std::string expected;  // a prefix; "" = success
        // True where the archive cannot be opened or the body ends early, false in the other
        // cases.
        bool part_kept;
    };
    Case const cases[] = {
        {"exactly the limit", [&] { publish_bundle(bundle); }, bundle.size(), "", false},
        {"one byte announced over the limit", [&] { publish_bundle(bundle); }, bundle.size() - 1,
         "The theme-matching download exceeds the size limit.", false},
        {"over the limit without an announced length",
         [&] { publish_bundle(bundle, {.announce_length = false, .block = 100}); }, bundle.size() - 1,
         "The theme-matching download exceeds the size limit.", false},
        {"not found",
         [&] {
             // Publishing first writes the source entry and its digest; the second route then
             // replaces just the answer of the server.
             publish_bundle(bundle);
             m_hub.route("/bundle.zip", {.body = "no", .status = 404});
         },
         1 << 20, "release asset returned HTTP 404 Not Found", false},
        {"another file than the pinned one",
         [&] {
             // The pin still belongs to the shorter bundle, so the extra byte is what the digest
             // check has to notice.
             publish_bundle(bundle);
             m_hub.route("/bundle.zip", {.body = bundle + "x"});
         },
         1 << 20, "The theme-matching download does not match its expected digest.", false},
        {"not a ZIP archive", [&] { publish_bundle("this is not a zip archive"); }, 1 << 20,
         "The theme-matching data could not be opened: ", true},
        {"the body ends early", [&] { publish_bundle(bundle, {.announced_length = bundle.size() + 100}); },
         1 << 20, "The theme-matching download failed: ", true},
        {"no server", [&] { write_sources("http://127.0.0.1:9/bundle.zip", std::string(64, 'a')); }, 1 << 20,
         "Failed to connect", false},
        {"no bundle configured", [&] { write_sources(); }, 1 << 20,
         "No prepared theme-matching bundle is configured.", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case installs ASV, and two cases keep their part file. Left in place, a valid
        // index would need no download and an old part file would spoil the check at the end of
        // the loop.
        fs::remove(part_file());
        remove_indexes();
        c.arrange();
        auto installed = download({.max_bytes = c.limit});
        if (c.expected.empty()) {
            ASSERT_TRUE(installed.ok()) << installed.error().message;
            EXPECT_EQ(*installed, 1u);
        } else {
            ASSERT_FALSE(installed.ok());
            EXPECT_TRUE(installed.error().message.starts_with(c.expected)) << installed.error().message;
        }
        EXPECT_EQ(fs::exists(part_file()), c.part_kept);
    }
}

TEST_F(PreparedBundle, a_cancel_ends_the_download_within_one_read_and_leaves_no_file) {
    std::string const bundle =
        zip_of({{entry_name("ASV"), m_indexes["ASV"]}}) + std::string(2 * 1024 * 1024, 'p');
    // The padding alone fills 2,097,152 / 65,536 = 32 blocks, so much of the body is still to come
    // when the flag is set.
    publish_bundle(bundle, {.block = 65536, .pause = std::chrono::milliseconds(5)});
    std::shared_ptr<SemanticState> state = m_state;
    int progress = 0;
    auto subscription = event_bus().subscribe([&](std::string_view name, Json const& payload) {
        // The order of the conditions matters: the message is read for status events alone, and
        // the counter rises for download messages alone.
        if (name == "ai-semantic-status" &&
            payload["message"].get<std::string>().starts_with("Downloading theme-matching data…") &&
            ++progress == 3) {
            state->cancel = true;
        }
    });
    auto installed = download();
    subscription = {};
    ASSERT_FALSE(installed.ok());
    EXPECT_EQ(installed.error().message, "Theme matching setup was cancelled.");
    // A fourth message would mean that another block was handled after the flag was set.
    EXPECT_EQ(progress, 3);
    EXPECT_FALSE(fs::exists(part_file()));
    // Set before the call, the flag stops it before any request.
    int const requests = m_hub.requests("/bundle.zip");
    EXPECT_EQ(download().error().message, "Theme matching setup was cancelled.");
    EXPECT_EQ(m_hub.requests("/bundle.zip"), requests);
}

TEST(PreparedBundleProgress, megabytes_are_rounded_to_the_nearest_whole) {
    EXPECT_EQ(bundle_progress_message(3565158), "Downloading theme-matching data… 3 MB");  // 3.4 MB
    EXPECT_EQ(bundle_progress_message(400000), "Downloading theme-matching data… 0 MB");
    // This is 2,621,441 bytes, one more than 2.5 MB, so the test does not fix how an exact half is
    // rounded.
    EXPECT_EQ(bundle_progress_message(1048576 * 5 / 2 + 1), "Downloading theme-matching data… 3 MB");
}

}  // namespace
}  // namespace qv
