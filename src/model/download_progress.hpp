// DownloadProgress: the one payload of "download-progress", which two kinds of work
// share. A download (the Bible data, a model) sends model_id, bytes_downloaded,
// total_bytes, percent and done; the streaming media import sends progress alone,
// from 0 to 1. Keys without a value are left out of the written form, so each sender
// writes exactly its own keys and a listener tells them apart by the keys present.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/record.hpp"

namespace qv {

struct DownloadProgress {
    std::optional<std::string> model_id;
    std::optional<std::uint64_t> bytes_downloaded;
    std::optional<std::uint64_t> total_bytes;
    std::optional<float> percent;  // 0 to 100
    std::optional<bool> done;
    std::optional<std::string> error;
    std::optional<double> progress;  // 0 to 1, the media import's
};
json::TypeOps const& json_ops(json::Tag<DownloadProgress>);

// A download's event: its five keys.
DownloadProgress download_progress(std::string model_id, std::uint64_t received, std::uint64_t total,
                                   float percent, bool done);
// The media import's event: `progress` alone.
DownloadProgress import_progress(double progress);

}  // namespace qv
