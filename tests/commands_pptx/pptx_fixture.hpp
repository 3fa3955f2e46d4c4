// What the .pptx import tests share: a data folder with its media folder, the
// decks made at test set-up, PNG sizes read from the file header, and what a
// finished import may leave behind.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../support/temp_folder.hpp"

namespace qv::testing {

// Sets an environment variable for one scope (PATH, TMPDIR) and puts the old value back.
class ScopedEnvironment {
public:
    ScopedEnvironment(char const* name, std::string const& value) : m_name(name) {
        if (char const* old = std::getenv(name)) m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }
    ScopedEnvironment(ScopedEnvironment const&) = delete;
    ScopedEnvironment& operator=(ScopedEnvironment const&) = delete;

private:
    char const* m_name;
    std::optional<std::string> m_old;
};

// A media folder, and a temporary folder of its own for the import's private files,
// so a test sees exactly what an import left behind.
struct ImportFolders {
    TempFolder root;
    std::filesystem::path media = root / "media";
    std::filesystem::path temp = root / "tmp";
    ImportFolders() {
        std::filesystem::create_directories(media);
        std::filesystem::create_directories(temp);
    }
    std::vector<std::string> entries(std::filesystem::path const& folder) const {
        std::vector<std::string> names;
        std::error_code ignored;
        for (auto const& entry : std::filesystem::directory_iterator(folder, ignored))
            names.push_back(entry.path().filename().string());
        return names;
    }
    std::vector<std::string> slide_folders() const { return entries(media / "presentations"); }
    std::vector<std::string> private_files() const { return entries(temp); }
};

// Width and height from a PNG's IHDR chunk; none when the file is no PNG.
inline std::optional<std::pair<std::uint32_t, std::uint32_t>> png_size(std::filesystem::path const& path) {
    std::string const bytes = read_file(path);
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return std::nullopt;
    auto number = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    return std::make_pair(number(16), number(20));
}

}  // namespace qv::testing
