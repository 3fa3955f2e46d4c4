// What the remote benchmarks share: a scratch folder of their own and the paired
// operator phone with every permission that sends their commands.
#pragma once

#include <filesystem>
#include <string>

#include "remote/mod/stored_device.hpp"

namespace qv::bench {

inline std::filesystem::path remote_bench_folder(std::string const& name) {
    auto folder = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(folder);
    return folder;
}

inline StoredDevice remote_bench_device() {
    return {.id = "0123456789abcdef0123456789abcdef",
            .name = "Phone",
            .token_hash = std::string(64, 'a'),
            .role = RemoteRole::Operator,
            .permissions = RemotePermissions::all(),
            .paired_at = 1};
}

}  // namespace qv::bench
