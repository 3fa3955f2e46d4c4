// The preparation job, step by step, and the cancel and remove operations.
#include "scripture/theme/semantic_preparation.hpp"

#include "base/atomic_file.hpp"
#include "base/executors.hpp"
#include "events/app_log.hpp"
#include "scripture/bible_store.hpp"
#include "scripture/theme/prepared_bundle.hpp"
#include "scripture/theme/theme_errors.hpp"
#include "scripture/theme/theme_models.hpp"

namespace qv {

namespace fs = std::filesystem;

namespace {

using semantic_states::PREPARING;

// Runs the one background job that makes theme matching usable, and lets callers start, cancel or
// undo it. The job collects the Bible text, obtains and tries out the models, takes prepared
// indexes where it can, builds the rest, and hands the models to the shared state only at the end.
// The running flag admits one job at a time, and the cancel flag is polled along the way. A
// failure travels up as a sentence, and the job's outer function turns it into the final status
// before it releases the running flag.
bool is_cancellation(Error const& error) { return error.message == theme::errors::cancelled(); }

Result<void> check_cancel(SemanticState const& state) {
    if (state.cancel.load()) return Error::invalid(theme::errors::cancelled());
    return {};
}

std::string version_label(std::size_t position, std::size_t count) {
    return std::to_string(position + 1) + "/" + std::to_string(count);
}

// Captures the state by reference, so the state must outlive every copy of the returned function.
StatusPublisher preparing_publisher(SemanticState& state) {
    return [&state](std::string message, std::uint64_t indexed, std::uint64_t total) {
        state.emit_status(PREPARING, std::move(message), indexed, total);
    };
}

// The steps; a failure ends the job as described by its sentence.
Result<void> prepare(PreparationContext const& context) {
    SemanticState& state = *context.state;
    fs::path const& folder = state.folder();
    std::error_code ignored;
    fs::remove(folder / std::string(LEGACY_INDEX_FILE), ignored);

    std::vector<PreparedVersion> versions;
    for (auto version : SUPPORTED_INDEX_TRANSLATIONS) {
        auto translation = collect_canonical_passages(*context.store, version);
        if (!translation) continue;
        versions.push_back(
            {std::string(version), std::move(translation->passages), translation->fingerprint});
    }
    if (versions.empty()) return Error::invalid(theme::errors::no_supported_translation());
    std::uint64_t total = 0;
    for (auto const& version : versions) total += version.passages.size();

    auto const sources = TRY(read_theme_sources(context.resource_dir));
    // Checked before the folder is created or a model is fetched, so a build without the digests
    // stops with nothing downloaded.
    if (!names_every_model_digest(sources)) return Error::invalid(theme::errors::not_in_this_build());

    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return Error::io(error.message());
    std::uint64_t const model_steps = model_step_count(sources);
    state.emit_status(PREPARING,
                      "Preparing on-device theme matching. The first setup may download about 145 MB…", 0,
                      model_steps);

    ModelFetch const fetch{.semantic_folder = folder,
                           .sources = &sources,
                           .publish = preparing_publisher(state),
                           .cancel = &state.cancel};
    auto prepared = TRY(prepare_embedding_model(fetch));
    auto embedder = std::move(prepared.model);
    TRY(check_cancel(state));
    // An index serves only the model whose files it was built from.
    for (auto& version : versions)
        version.fingerprint = index_fingerprint_for_model(version.fingerprint, prepared.files_digest);
    state.emit_status(PREPARING, "Finishing theme-matching setup…", sources.embedding_sha256.size(),
                      model_steps);

    auto const& description = sources.embedding_model;
    // One trial query shows that the model works, and the length of its vector becomes the
    // dimension that every index below has to match.
    auto warm = embedder->embed({description.query_prefix + "local Bible passage retrieval"}, 1);
    if (!warm) return Error::internal(theme::errors::warm_up_failed(warm.error().message));
    if (warm->empty() || warm->back().empty()) return Error::internal(theme::errors::search_not_prepared());
    auto const dimension = static_cast<std::uint32_t>(warm->back().size());
    // A model of another width than its description is not the model described.
    if (description.dimension != 0 && dimension != description.dimension)
        return Error::internal(theme::errors::search_not_prepared());

    // Without a reranker the search keeps the candidates' fused order.
    std::unique_ptr<PassageReranker> reranker;
    if (has_reranker(sources)) {
        reranker = TRY(prepare_reranker(fetch));
        TRY(check_cancel(state));
        auto warmed = warm_up_models(*reranker);
        if (!warmed) return Error::internal(theme::errors::reranker_warm_up_failed(warmed.error().message));
    }

    auto installed = download_semantic_files(state, sources, versions, dimension);
    if (!installed) {
        // Only a cancel ends the job here. Any other failure with the bundle is logged, and the
        // loop below builds whatever is missing from the user's own text.
        if (is_cancellation(installed.error())) return std::move(installed).error();
        append_app_log("theme matching: the prepared bundle was not used: " + installed.error().message);
        state.emit_status(PREPARING, "Preparing theme matching on this computer…", 0, total);
    } else if (*installed > 0) {
        state.emit_status(PREPARING, "Loading prepared theme data…", 0, total);
    }

    std::uint64_t done = 0;
    for (std::size_t position = 0; position < versions.size(); ++position) {
        auto const& version = versions[position];
        std::string const label = version.version + " (" + version_label(position, versions.size()) + ")";
        state.emit_status(PREPARING, "Preparing " + label + " theme data…", done, total);
        fs::path const path = semantic_index_path(folder, version.version);
        // Every index is read back from disk, whether it was just installed or left by an earlier
        // run. One that is absent, unreadable or made for another text, model or dimension is
        // rebuilt and replaced.
        auto stored = read_semantic_index(path);
        if (!stored || !index_matches(*stored, version.fingerprint, dimension, version.passages.size())) {
            IndexProgress const progress{.label = label,
                                         .done_before = done,
                                         .total = total,
                                         .publish = preparing_publisher(state),
                                         .cancel = &state.cancel};
            auto built =
                TRY(build_semantic_index(version.passages, version.fingerprint, *embedder, progress));
            // Written as soon as it is built, so a job cancelled during the third translation
            // leaves the first two on disk, and a later run with the same text and model reuses
            // them.
            TRY(write_semantic_index(path, built));
        }
        done += version.passages.size();
    }

    {
        // The models are handed over only after every index is in place, so a failed or cancelled
        // job never gets this far. The two locks are taken one after the other, never together.
        std::lock_guard lock(state.embedding.mutex);
        state.embedding.model = std::move(embedder);
        state.embedding.query_prefix = description.query_prefix;
        // Has to be read before the reranker is moved into the state below, after which the
        // pointer would be null.
        state.embedding.reranks = reranker != nullptr;
    }
    {
        std::lock_guard lock(state.reranker.mutex);
        state.reranker.model = std::move(reranker);
    }
    // A marker that cannot be written is only logged, because the models and indexes are already
    // in place for this session.
    if (auto marker = write_file_atomically(folder / std::string(PREPARED_MARKER),
                                            prepared_marker_content(prepared.files_digest));
        !marker) {
        append_app_log("theme matching: the prepared marker was not written: " + marker.error().message);
    }
    std::string names;
    for (auto const& version : versions) {
        if (!names.empty()) names += ", ";
        names += version.version;
    }
    state.emit_status(semantic_states::READY, "Theme matching is ready for " + names + ".", total, total);
    return {};
}

}  // namespace

SemanticStatus start_theme_matching_preparation(PreparationContext context, Executors& executors) {
    SemanticState& state = *context.state;
    // The exchange comes last, so the flag is claimed only when the other checks pass. Of two
    // calls at the same moment just one sees false and goes on; the other gets the current status.
    if (!state.available() || state.is_ready() || state.running.exchange(true))
        return state.snapshot_status();
    // Cleared after the claim and before the job is posted, so a cancel meant for an earlier job
    // does not stop this one.
    state.cancel.store(false);
    state.emit_status(PREPARING, "Starting local paraphrase preparation…", 0, 0);
    // The answer is the status this start set: once posted, the job may move it on at once.
    SemanticStatus started = state.snapshot_status();
    executors.post_blocking([context = std::move(context)] { run_semantic_preparation(context); });
    return started;
}

void run_semantic_preparation(PreparationContext const& context) {
    SemanticState& state = *context.state;
    // Starts as a failure, so that if prepare ends without delivering a result the job reports an
    // error and not success.
    Result<void> outcome = Error::internal("the preparation stopped by a fault");
    run_contained([&] { outcome = prepare(context); }, "theme matching preparation");
    if (!outcome) {
        if (is_cancellation(outcome.error())) {
            state.emit_status(semantic_states::NOT_PREPARED,
                              "Preparation cancelled. Verified downloads remain cached for a faster retry.",
                              0, 0);
        } else {
            state.emit_status(semantic_states::ERROR, outcome.error().message, 0, 0);
        }
    }
    // Released after the final status is set. The other way round, a new start could have its
    // first status overwritten by this job's last one.
    state.running.store(false);
}

// Only raises the flag and returns at once; the job stops at its next check and then sets the
// cancelled status itself. With no job running, nothing changes.
SemanticStatus cancel_semantic_preparation(SemanticState& state) {
    if (state.running.load()) {
        state.cancel.store(true);
        state.emit_status(PREPARING, "Cancelling after the current model file finishes…", 0, MODEL_STEPS);
    }
    return state.snapshot_status();
}

Result<SemanticStatus> remove_semantic_files(SemanticState& state,
                                             AssistantSessionCheck const& assistant_active) {
    // An empty check counts as no active session, while a check that fails ends the removal before
    // anything is touched.
    if (assistant_active) {
        bool const active = TRY(assistant_active());
        if (active) return Error::busy(theme::errors::assistant_active());
    }
    if (state.running.load()) return Error::busy(theme::errors::cancel_before_removing());
    {
        // The models and cached indexes leave memory before their files are deleted, each under
        // its own lock so that no two are held together.
        std::lock_guard lock(state.embedding.mutex);
        state.embedding.model.reset();
    }
    {
        std::lock_guard lock(state.reranker.mutex);
        state.reranker.model.reset();
    }
    {
        std::lock_guard lock(state.index_cache.mutex);
        state.index_cache.entries.clear();
    }
    std::error_code error;
    // A folder that does not exist is no failure; the removal still ends in the not-prepared
    // status.
    if (fs::exists(state.folder(), error)) {
        fs::remove_all(state.folder(), error);
        if (error) {
            std::string const message = theme::errors::remove_failed(error.message());
            state.emit_status(semantic_states::ERROR, message, 0, 0);
            return Error::io(message);
        }
    }
    state.emit_status(semantic_states::NOT_PREPARED,
                      "Theme-matching model removed. Scripture features are unaffected.", 0, 0);
    return state.snapshot_status();
}

}  // namespace qv
