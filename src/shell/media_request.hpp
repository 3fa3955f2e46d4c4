// What the loopback media server answers to one request, without the sockets: reading the
// request head (bounded in size and header count), the run's secret token in the address,
// the asset scope's refusals, the byte range and the content type. The answer is planned
// here and sent by media_server.cpp. No GTK; any thread may call it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/file_descriptor.hpp"
#include "shell/asset_scope.hpp"

namespace qv::shell {

// A request head longer than this (request line and headers) is refused with 431.
inline constexpr std::size_t MAX_MEDIA_HEAD_BYTES = 8 * 1024;
// A request with more header lines than this is refused with 431.
inline constexpr std::size_t MAX_MEDIA_HEADERS = 64;

// The origin our own pages are served from; only they may read the server's answers.
inline constexpr std::string_view PAGE_ORIGIN = "app://localhost";

enum class HeadReading { Complete, Malformed, TooManyHeaders };

struct MediaRequest {
    HeadReading reading = HeadReading::Malformed;
    std::string method;
    std::string target;  // as sent: "/<token>/<encoded path>"
    std::optional<std::string> range;
};

// Reads a head that ends with the blank line (the blank line may be left off).
MediaRequest read_media_request(std::string_view head);

// A new token for one run: 32 random bytes in hex, from the kernel's random source.
std::string new_media_token();

// Compares in time that depends only on the lengths, so the token cannot be guessed byte by
// byte from how fast a wrong one is refused.
bool tokens_equal(std::string_view given, std::string_view expected);

// The Content-Type of a served file, from its extension (any letter case).
std::string_view media_content_type(std::filesystem::path const& path);

// A phone camera's live video is addressed as "/<token>/~phone-camera/<encoded camera id>":
// no absolute path starts with "~", so no file's address can take this form.
inline constexpr std::string_view LIVE_STREAM_PREFIX = "/~phone-camera/";

// What to send: the head, then `length` bytes of `file` from `first` (none for HEAD and for
// errors, whose short text body is in the head's buffer already), or, for a live stream,
// the head and then the stream `live_name` until it ends.
struct MediaAnswer {
    int status = 404;
    std::string head;
    FileDescriptor file;
    std::uint64_t first = 0;
    std::uint64_t length = 0;
    std::optional<std::string> live_name;
};

// The head of a live stream's answer: no length; the body ends when the connection closes.
std::string live_stream_head();

// Plans the answer to a request read by read_media_request. Opens the file to send.
MediaAnswer plan_media_answer(MediaRequest const& request, std::string_view token, AssetScope const& scope);

// 404: also for a live stream that is not there.
MediaAnswer not_found_answer();

// The answer to a head that was too long to read.
MediaAnswer head_too_large_answer();

}  // namespace qv::shell
