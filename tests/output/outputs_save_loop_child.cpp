// Helper program of the kill-in-a-loop test: saves outputs.json in the data folder given
// as its argument over and over (a changing list, stream keys protected) until killed.
#include <cstdio>
#include <string>

#include "output/outputs_file.hpp"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::filesystem::path data_dir = argv[1];
    auto box = qv::SecretBox::open(data_dir);
    if (!box) return 3;
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    for (unsigned long round = 0;; ++round) {
        auto configs = qv::default_output_configs();
        configs[0].label = "Projection " + std::to_string(round);
        configs[4].streaming->stream_key = "key-" + std::to_string(round);
        configs.resize(1 + round % 5);
        if (!qv::save_output_configs(data_dir / qv::OUTPUTS_FILE, configs, &*box)) return 4;
    }
}
