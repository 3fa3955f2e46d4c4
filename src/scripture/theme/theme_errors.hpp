// Every sentence of theme matching, made by named functions so that callers never
// assemble the words. The cancellation sentence is also the marker by which the
// preparation job tells a cancel from a failure.
#pragma once

#include <string>
#include <string_view>

namespace qv::theme::errors {

// The runtime library.
std::string runtime_missing(std::string_view path);

// Model files.
std::string cancelled();
std::string downloader_failed(bool reranker, std::string_view cause);
std::string download_failed(std::string_view file, std::string_view cause);
std::string read_failed(std::string_view file, std::string_view cause);
std::string integrity_failed(bool reranker, std::string_view file);
std::string model_load_failed(bool reranker, std::string_view cause);
std::string sources_unreadable(std::string_view path, std::string_view cause);
std::string file_larger_than(unsigned long long limit);
std::string server_answered(std::string_view status);
std::string not_in_this_build();

// Index files.
std::string no_vectors();
std::string index_embedding_failed(std::string_view cause);
std::string incomplete_batch();
std::string unsupported_dimension();
std::string book_name_too_long();
std::string unsupported_index_format();
std::string index_header_invalid();
std::string index_book_name_invalid();
std::string index_range_invalid();
std::string index_book_name_not_utf8();
std::string short_file();
std::string needs_setting_up_again(std::string_view translation);

// Preparation job and commands.
std::string no_supported_translation();
std::string warm_up_failed(std::string_view cause);
std::string search_not_prepared();
std::string reranker_warm_up_failed(std::string_view cause);
std::string assistant_active();
std::string cancel_before_removing();
std::string remove_failed(std::string_view cause);

// Prepared bundle.
std::string bundle_unopenable(std::string_view cause);
std::string bundle_http_status_text(std::string_view status);
std::string bundle_too_large();
std::string bundle_download_failed(std::string_view cause);
std::string bundle_save_failed(std::string_view cause);
std::string bundle_digest_mismatch();
std::string bundle_not_configured();

// Theme search.
std::string not_ready();
std::string embed_failed(std::string_view cause);
std::string rerank_failed(std::string_view cause);

}  // namespace qv::theme::errors
