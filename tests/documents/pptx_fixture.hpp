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

// Writes a ZIP archive of stored (uncompressed) entries: a deck's package without a
// library or a tool.
inline void write_zip(std::filesystem::path const& path,
                      std::vector<std::pair<std::string, std::string>> const& entries) {
    auto crc32 = [](std::string const& bytes) {
        std::uint32_t crc = 0xffffffffu;
        for (unsigned char byte : bytes) {
            crc ^= byte;
            for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    auto le = [](std::string& out, std::uint32_t value, int bytes) {
        for (int index = 0; index < bytes; ++index) out += static_cast<char>((value >> (8 * index)) & 0xff);
    };
    std::string archive;
    std::string directory;
    for (auto const& [name, content] : entries) {
        auto const offset = static_cast<std::uint32_t>(archive.size());
        auto const crc = crc32(content);
        auto const size = static_cast<std::uint32_t>(content.size());
        auto const name_size = static_cast<std::uint32_t>(name.size());
        le(archive, 0x04034b50u, 4);
        le(archive, 20, 2);  // version needed
        le(archive, 0, 2);   // flags
        le(archive, 0, 2);   // stored
        le(archive, 0, 4);   // time and date
        le(archive, crc, 4);
        le(archive, size, 4);
        le(archive, size, 4);
        le(archive, name_size, 2);
        le(archive, 0, 2);
        archive += name + content;
        le(directory, 0x02014b50u, 4);
        le(directory, 20, 2);  // made by
        le(directory, 20, 2);  // version needed
        le(directory, 0, 2);
        le(directory, 0, 2);
        le(directory, 0, 4);
        le(directory, crc, 4);
        le(directory, size, 4);
        le(directory, size, 4);
        le(directory, name_size, 2);
        le(directory, 0, 2);  // extra
        le(directory, 0, 2);  // comment
        le(directory, 0, 2);  // disk
        le(directory, 0, 2);  // internal attributes
        le(directory, 0, 4);  // external attributes
        le(directory, offset, 4);
        directory += name;
    }
    auto const directory_offset = static_cast<std::uint32_t>(archive.size());
    archive += directory;
    le(archive, 0x06054b50u, 4);
    le(archive, 0, 2);
    le(archive, 0, 2);
    le(archive, static_cast<std::uint32_t>(entries.size()), 2);
    le(archive, static_cast<std::uint32_t>(entries.size()), 2);
    le(archive, static_cast<std::uint32_t>(directory.size()), 4);
    le(archive, directory_offset, 4);
    le(archive, 0, 2);
    write_file(path, archive);
}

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
