// Fixtures of the media tests: a fresh data folder with its in-memory application
// database, raw rows, files, and pictures written with libpng or FFmpeg.
#pragma once

#include <gtest/gtest.h>
#include <png.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "../events/event_recorder.hpp"
#include "../support/temp_folder.hpp"
#include "app/app_state.hpp"
#include "base/child_process.hpp"
#include "base/executors.hpp"
#include "store/media_schedule_store.hpp"
#include "store/store_open.hpp"

namespace qv::testing {

namespace fs = std::filesystem;

class MediaFixture : public ::testing::Test {
protected:
    void SetUp() override {
        state.data_dir = folder.path() / "data";
        fs::create_directories(state.data_dir);
        state.store = open_memory_store(state.data_dir).value();
    }

    fs::path media_dir() const { return state.store->media_dir(); }
    fs::path thumbnails_dir() const { return state.store->thumbnails_dir(); }

    // Runs SQL on the store's own connection; "" or the error text.
    std::string exec(std::string const& sql) {
        auto connection = state.store->db().lock();
        char* message = nullptr;
        int rc = sqlite3_exec(connection.handle(), sql.c_str(), nullptr, nullptr, &message);
        std::string error = rc == SQLITE_OK ? "" : (message ? message : "error");
        sqlite3_free(message);
        return error;
    }
    std::string query(std::string const& sql) {
        auto connection = state.store->db().lock();
        sqlite3_stmt* statement = nullptr;
        std::string out;
        if (sqlite3_prepare_v2(connection.handle(), sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            auto const* text = reinterpret_cast<char const*>(sqlite3_column_text(statement, 0));
            if (text) out = text;
        }
        sqlite3_finalize(statement);
        return out;
    }
    // A row with the import's literals; `extra` is SQL setting further columns.
    void add_row(std::string const& id, std::string const& filename, std::string const& path,
                 std::string const& type = "Image") {
        ASSERT_EQ(exec("INSERT INTO media (id, filename, path, media_type, created_at) VALUES ('" + id +
                       "', '" + filename + "', '" + path + "', '" + type + "', '2025-03-09 18:04:05')"),
                  "");
    }
    std::size_t files_in(fs::path const& dir) const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }

    TempFolder folder;
    AppState state;
};

// An RGBA PNG written by libpng: `pixel(x, y)` gives RGBA.
template <class Pixel>
inline void write_rgba_png(fs::path const& file, std::uint32_t width, std::uint32_t height, Pixel pixel) {
    std::vector<std::uint8_t> samples(std::size_t(width) * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            auto rgba = pixel(x, y);
            for (int c = 0; c < 4; ++c) samples[(std::size_t(y) * width + x) * 4 + c] = rgba[c];
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(png_image_write_to_file(&image, file.c_str(), 0, samples.data(), 0, nullptr))
        << image.message;
}

// Runs FFmpeg (from PATH) to make a fixture; fails the test when it cannot.
inline void ffmpeg_fixture(std::vector<std::string> arguments) {
    std::vector<std::string> full = {"-hide_banner", "-loglevel", "error", "-y"};
    full.insert(full.end(), arguments.begin(), arguments.end());
    auto run =
        ChildProcess::run({.program = "ffmpeg", .arguments = full, .timeout = std::chrono::seconds(60)});
    ASSERT_TRUE(run) << run.error().message;
    ASSERT_EQ(run->exit_code, 0) << run->err;
}

}  // namespace qv::testing
