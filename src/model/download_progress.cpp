// Key table of DownloadProgress.
#include "model/download_progress.hpp"

#include <utility>

namespace qv {

// Maps the progress record to and from JSON and builds its two event shapes. Each builder fills
// only its own members and leaves the others unset; the table omits unset members, and that alone
// keeps the two shapes apart on the wire.
json::TypeOps const& json_ops(json::Tag<DownloadProgress>) {
    using P = DownloadProgress;
    static json::TypeOps const ops = json::record<P>(
        "DownloadProgress",
        {
            json::field("model_id", &P::model_id).none_by_default().omit_when_none(),
            json::field("bytes_downloaded", &P::bytes_downloaded).none_by_default().omit_when_none(),
            json::field("total_bytes", &P::total_bytes).none_by_default().omit_when_none(),
            json::field("percent", &P::percent).none_by_default().omit_when_none(),
            json::field("done", &P::done).none_by_default().omit_when_none(),
            json::field("error", &P::error).none_by_default().omit_when_none(),
            json::field("progress", &P::progress).none_by_default().omit_when_none(),
        });
    return ops;
}

DownloadProgress download_progress(std::string model_id, std::uint64_t received, std::uint64_t total,
                                   float percent, bool done) {
    // `error` and `progress` are not named here, so they stay unset and are left out. A `received`
    // of 0 is still a set value, so it is written as 0.
    return DownloadProgress{.model_id = std::move(model_id),
                            .bytes_downloaded = received,
                            .total_bytes = total,
                            .percent = percent,
                            .done = done};
}

// A progress of 0 is written too; the range is not checked here.
DownloadProgress import_progress(double progress) { return DownloadProgress{.progress = progress}; }

}  // namespace qv
