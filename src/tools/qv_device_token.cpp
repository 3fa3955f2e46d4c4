// qv-device-token: the administrator's way to give this computer its Quorvane AI access
// token. The token is read from standard input, never from the command line, so that
// it stays out of process listings and shell histories; it is stored through the
// device credentials (ai-gateway.json, mode 0600, protected with the per-user key file)
// and never printed.
//
//   printf '%s' "$TOKEN" | qv-device-token [--data-dir DIR]
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "base/paths.hpp"
#include "store/device_credentials.hpp"

namespace {

constexpr std::size_t MAX_TOKEN_INPUT_BYTES = 16 * 1024;

int usage() {
    std::cerr << "usage: printf '%s' \"$TOKEN\" | qv-device-token [--data-dir DIR]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::filesystem::path> data_dir;
    for (int index = 1; index < argc; ++index) {
        std::string const argument = argv[index];
        if (argument == "--data-dir" && index + 1 < argc) {
            data_dir = std::filesystem::path(argv[++index]);
        } else {
            return usage();
        }
    }
    if (!data_dir) {
        auto folder = qv::default_data_dir();
        if (!folder) {
            std::cerr << folder.error().message << "\n";
            return 1;
        }
        data_dir = std::move(folder).value();
    }

    std::string token;
    char c = 0;
    while (token.size() <= MAX_TOKEN_INPUT_BYTES && std::cin.get(c)) token += c;
    // A trailing line break from `echo` is not part of the token.
    while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.pop_back();

    std::error_code ignored;
    std::filesystem::create_directories(*data_dir, ignored);
    auto installed = qv::DeviceCredentials(*data_dir).install_gateway_token(token);
    if (!installed) {
        std::cerr << installed.error().message << "\n";
        return 1;
    }
    std::cout << "The Quorvane AI access token is installed.\n";
    return 0;
}
