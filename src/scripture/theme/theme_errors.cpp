// The sentences of theme matching.
#include "scripture/theme/theme_errors.hpp"

#include "base/sentence_text.hpp"

namespace qv::theme::errors {

using text::concat;

// Builds the texts that theme matching reports, each from fixed words and, where needed, a cause,
// file name or path passed in. Some results are whole sentences; others are lower-case fragments
// that callers pass on as the cause of a sentence, so wording and punctuation have to fit
// together. The functions keep no state and decide nothing: a text that tells of an action relies
// on the caller having done it.
std::string runtime_missing(std::string_view path) {
    return concat({"The ONNX Runtime library \"", path, "\" is missing; run the set-up again to fetch it."});
}

// Takes no cause, so the text is identical at each call and can be compared; added detail would
// break that comparison.
std::string cancelled() { return "Theme matching setup was cancelled."; }
// Reports failures before the first file is fetched: the cache folder could not be made, or no
// download list was given.
std::string downloader_failed(bool reranker, std::string_view cause) {
    return concat({reranker ? "Could not initialize the reranker downloader: "
                            : "Could not initialize the model downloader: ",
                   cause});
}
std::string download_failed(std::string_view file, std::string_view cause) {
    return concat({"Could not download ", file, ": ", cause});
}
// Used when a file already in the cache cannot be read back, as opposed to download_failed, which
// covers bringing it there.
std::string read_failed(std::string_view file, std::string_view cause) {
    return concat({"Could not read ", file, ": ", cause});
}
// Says that the file was removed, so the caller has to remove it before returning this text, as
// fetch_verified_model_files does.
std::string integrity_failed(bool reranker, std::string_view file) {
    return concat(
        {reranker ? "Local reranker integrity check failed for " : "Local model integrity check failed for ",
         file, "; the cached file was removed. Retry preparation."});
}
// Returned before anything is fetched when the download list lacks a usable digest, or names a
// pooling this code does not know.
std::string not_in_this_build() {
    return "On-device theme matching is not available in this build: it carries no checksums to verify "
           "the model files with, so nothing is downloaded.";
}
std::string model_load_failed(bool reranker, std::string_view cause) {
    return concat(
        {reranker ? "Could not load the local reranker: " : "Could not load the local paraphrase model: ",
         cause});
}
// Serves both a list that cannot be read and one that cannot be parsed; the cause tells them
// apart.
std::string sources_unreadable(std::string_view path, std::string_view cause) {
    return concat({"The theme-matching download list \"", path, "\" cannot be read: ", cause});
}
// A fragment for use as a cause, as in "… cannot be read: the file is larger than 65536 bytes".
// The temporary number string lives until the whole return expression is done, so concat can read
// it.
std::string file_larger_than(unsigned long long limit) {
    return concat({"the file is larger than ", std::to_string(limit), " bytes"});
}
// Also a fragment, placed after "Could not download …: ". The status arrives as text, so its
// formatting is the caller's.
std::string server_answered(std::string_view status) { return concat({"the server answered HTTP ", status}); }

std::string no_vectors() { return "The local embedding model returned no vectors for the Bible index."; }
std::string index_embedding_failed(std::string_view cause) {
    return concat({"Could not index canonical Bible passages: ", cause});
}
std::string incomplete_batch() {
    return "The local embedding model returned an incomplete Bible index batch.";
}
std::string unsupported_dimension() {
    return "The local embedding model returned an unsupported vector dimension.";
}
std::string book_name_too_long() { return "Bible book name is too long."; }
std::string unsupported_index_format() { return "Unsupported semantic index format."; }
std::string index_header_invalid() { return "Semantic index header is invalid."; }
std::string index_book_name_invalid() { return "Semantic index contains an invalid book name."; }
std::string index_range_invalid() { return "Semantic index contains an invalid passage range."; }
std::string index_book_name_not_utf8() {
    return "invalid utf-8 sequence in a book name of the semantic index";
}
std::string short_file() { return "failed to fill whole buffer"; }
// The answer of ensure_index_loaded when the stored index and the query differ in dimension, which
// only a newly built index can cure.
std::string needs_setting_up_again(std::string_view translation) {
    return concat({"Theme matching for ", translation, " needs to be set up again."});
}

// The names are written out here and not taken from SUPPORTED_INDEX_TRANSLATIONS, so a change to
// that list needs a change to this sentence too.
std::string no_supported_translation() {
    return "Install one of the supported Bible translations (NKJV, ASV, WEB, NIV, or AMP) to enable theme "
           "suggestions.";
}
std::string warm_up_failed(std::string_view cause) {
    return concat({"Theme matching could not start: ", cause});
}
std::string search_not_prepared() { return "Theme matching could not prepare the search."; }
std::string reranker_warm_up_failed(std::string_view cause) {
    return concat({"Theme matching could not finish starting: ", cause});
}
std::string assistant_active() { return "Stop AI Scripture before removing the local model."; }
std::string cancel_before_removing() { return "Cancel theme matching setup before removing its files."; }
std::string remove_failed(std::string_view cause) {
    return concat({"Could not remove the theme-matching model: ", cause});
}

std::string bundle_unopenable(std::string_view cause) {
    return concat({"The theme-matching data could not be opened: ", cause});
}
std::string bundle_http_status_text(std::string_view status) {
    return concat({"release asset returned HTTP ", status});
}
std::string bundle_too_large() { return "The theme-matching download exceeds the size limit."; }
std::string bundle_download_failed(std::string_view cause) {
    return concat({"The theme-matching download failed: ", cause});
}
std::string bundle_save_failed(std::string_view cause) {
    return concat({"Could not save the theme-matching data: ", cause});
}
std::string bundle_digest_mismatch() {
    return "The theme-matching download does not match its expected digest.";
}
std::string bundle_not_configured() { return "No prepared theme-matching bundle is configured."; }

std::string not_ready() { return "Theme matching is not ready."; }
std::string embed_failed(std::string_view cause) {
    return concat({"Could not embed sermon context: ", cause});
}
std::string rerank_failed(std::string_view cause) {
    return concat({"Could not re-rank sermon context: ", cause});
}

}  // namespace qv::theme::errors
