// Requests and answers of the loopback media server.
#include "shell/media_request.hpp"

#include <sys/random.h>
#include <sys/stat.h>

#include <array>
#include <cctype>
#include <limits>
#include <random>

#include "shell/byte_range.hpp"

namespace qv::shell {
namespace {

// The size check comes first so that b[index] stays in range. The casts matter because
// std::tolower is undefined for a negative char other than EOF, which a byte above 0x7f can be.
bool same_letters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t index = 0; index < a.size(); ++index) {
        if (std::tolower(static_cast<unsigned char>(a[index])) !=
            std::tolower(static_cast<unsigned char>(b[index]))) {
            return false;
        }
    }
    return true;
}

// The next line of `rest` without its end ("\r\n" or "\n"); moves `rest` past it.
std::string_view next_line(std::string_view& rest) {
    // Without a '\n' left, `end` is npos: the line is then all of `rest`, and `rest` becomes
    // empty, which ends the caller's loop.
    auto const end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // npos has to be handled apart: npos + 1 wraps to 0, and substr(0) would hand out the same
    // line again.
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// The characters HTTP allows in a token, used for the method and for header names. A space is not
// among them, so "Range : x" makes the whole head malformed.
bool is_token_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// A status without a case here gets the phrase of 500, so a new status needs its own case.
std::string_view reason_of(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 206:
            return "Partial Content";
        case 400:
            return "Bad Request";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 416:
            return "Range Not Satisfiable";
        case 431:
            return "Request Header Fields Too Large";
        default:
            return "Internal Server Error";
    }
}

// The status line and the headers every answer carries. Each connection serves one request.
std::string head_start(int status, std::string_view type, std::uint64_t length) {
    // The head is left open: the caller adds its own headers and then the blank line that ends it.
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason_of(status)) + "\r\n";
    head += "Content-Type: " + std::string(type) + "\r\n";
    head += "Content-Length: " + std::to_string(length) + "\r\n";
    head += "Cache-Control: no-store\r\n";
    head += "X-Content-Type-Options: nosniff\r\n";
    head += "Access-Control-Allow-Origin: " + std::string(PAGE_ORIGIN) + "\r\n";
    head += "Connection: close\r\n";
    return head;
}

// The body travels in `head`, while `length` stays 0 and `file` empty, so the connection sends one
// buffer and finishes without taking a serving place. For HEAD the body is left out, but
// Content-Length still gives its size.
MediaAnswer refusal(int status, bool head_only) {
    static constexpr std::string_view TEXTS[][2] = {
        {"400", "The request could not be read."},
        {"404", "Not found."},
        {"405", "Only GET and HEAD are served."},
        {"431", "The request head is too large."},
    };
    // Stands for a status that has no row in TEXTS.
    std::string_view body = "Not found.";
    std::string const code = std::to_string(status);
    for (auto const& text : TEXTS) {
        if (text[0] == code) body = text[1];
    }
    MediaAnswer answer;
    answer.status = status;
    answer.head = head_start(status, "text/plain; charset=utf-8", body.size());
    if (status == 405) answer.head += "Allow: GET, HEAD\r\n";
    answer.head += "\r\n";
    if (!head_only) answer.head += body;
    return answer;
}

}  // namespace

// `reading` starts as Malformed, so a plain early return reports a bad head; only the header limit
// and the end of the function set another value.
MediaRequest read_media_request(std::string_view head) {
    MediaRequest request;
    std::string_view rest = head;
    std::string_view const line = next_line(rest);
    // Splitting at the first and the last space puts surplus spaces into the target: "GET /a b
    // HTTP/1.1" gives the target "/a b", which the character check below refuses. One space only,
    // as in "GET /a", makes both positions equal.
    auto const first_space = line.find(' ');
    auto const last_space = line.rfind(' ');
    if (first_space == std::string_view::npos || first_space == last_space) return request;
    std::string_view const method = line.substr(0, first_space);
    std::string_view const target = line.substr(first_space + 1, last_space - first_space - 1);
    std::string_view const version = line.substr(last_space + 1);
    if (method.empty() || target.empty() || target.front() != '/' || !version.starts_with("HTTP/1.")) {
        return request;
    }
    for (char c : method) {
        if (!is_token_char(c)) return request;
    }
    for (char c : target) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
        // refused as control characters.
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return request;
    }
    std::size_t headers = 0;
    while (!rest.empty()) {
        std::string_view const header = next_line(rest);
        if (header.empty()) break;  // the blank line that ends the head
        // Counted before the comparison, so a head with exactly MAX_MEDIA_HEADERS lines passes and
        // the next line is refused.
        if (++headers > MAX_MEDIA_HEADERS) {
            request.reading = HeadReading::TooManyHeaders;
            return request;
        }
        auto const colon = header.find(':');
        // A line without a name, or folded onto the one before, is not read.
        if (colon == std::string_view::npos || colon == 0 || header.front() == ' ' ||
            header.front() == '\t') {
            return request;
        }
        std::string_view const name = header.substr(0, colon);
        for (char c : name) {
            if (!is_token_char(c)) return request;
        }
        // The first Range header wins and later ones are ignored. For "Range:" with nothing after
        // it, colon + 1 equals the size, for which substr gives an empty view instead of throwing.
        if (same_letters(name, "Range") && !request.range) {
            request.range = std::string(trim_header_space(header.substr(colon + 1)));
        }
    }
    // Method and target are stored only here, so with any other reading they are empty.
    request.reading = HeadReading::Complete;
    request.method = std::string(method);
    request.target = std::string(target);
    return request;
}

std::string new_media_token() {
    std::array<unsigned char, 32> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // getrandom may deliver fewer bytes than asked; the loop goes on behind those already
        // filled.
        ssize_t const count = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (count <= 0) break;
        filled += static_cast<std::size_t>(count);
    }
    if (filled < bytes.size()) {
        // getrandom only fails on kernels older than 3.17; the library's device reads the
        // same kernel source through /dev/urandom.
        std::random_device device;
        // Fills the whole array anew, including bytes getrandom had delivered.
        for (auto& byte : bytes) byte = static_cast<unsigned char>(device());
    }
    static constexpr char HEX[] = "0123456789abcdef";
    std::string token;
    token.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        // High half first: 0xa7 becomes "a7", so 32 bytes give 64 characters that need no encoding
        // in an address.
        token += HEX[byte >> 4];
        token += HEX[byte & 0x0f];
    }
    return token;
}

// An empty expected token matches nothing, not even an empty given one.
bool tokens_equal(std::string_view given, std::string_view expected) {
    if (expected.empty() || given.size() != expected.size()) return false;
    unsigned difference = 0;
    for (std::size_t index = 0; index < expected.size(); ++index) {
        // A differing bit stays set in `difference` whatever follows, so the loop needs no early
        // exit, which would reveal the position of the first wrong byte.
        difference |= static_cast<unsigned char>(given[index]) ^ static_cast<unsigned char>(expected[index]);
    }
    return difference == 0;
}

// Only the last extension counts, and a name such as ".mp4" has none, so it gets the fallback
// type. The views returned point at literals and stay valid.
std::string_view media_content_type(std::filesystem::path const& path) {
    std::string extension = path.extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static constexpr std::string_view TYPES[][2] = {
        {".mp4", "video/mp4"},     {".m4v", "video/mp4"},        {".mov", "video/quicktime"},
        {".webm", "video/webm"},   {".mkv", "video/x-matroska"}, {".avi", "video/x-msvideo"},
        {".ogv", "video/ogg"},     {".mpg", "video/mpeg"},       {".mpeg", "video/mpeg"},
        {".ts", "video/mp2t"},     {".mp3", "audio/mpeg"},       {".m4a", "audio/mp4"},
        {".aac", "audio/aac"},     {".wav", "audio/wav"},        {".ogg", "audio/ogg"},
        {".oga", "audio/ogg"},     {".opus", "audio/ogg"},       {".flac", "audio/flac"},
        {".png", "image/png"},     {".jpg", "image/jpeg"},       {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},     {".webp", "image/webp"},      {".bmp", "image/bmp"},
        {".svg", "image/svg+xml"}, {".ttf", "font/ttf"},         {".otf", "font/otf"},
        {".woff", "font/woff"},    {".woff2", "font/woff2"},
    };
    for (auto const& type : TYPES) {
        if (type[0] == extension) return type[1];
    }
    return "application/octet-stream";
}

// The order of the checks matters: the reading before the method, which is empty unless the head
// was complete, and the token before any name or path is used.
MediaAnswer plan_media_answer(MediaRequest const& request, std::string_view token, AssetScope const& scope) {
    bool const head_only = request.method == "HEAD";
    if (request.reading == HeadReading::TooManyHeaders) return refusal(431, head_only);
    if (request.reading != HeadReading::Complete) return refusal(400, head_only);
    if (request.method != "GET" && !head_only) return refusal(405, false);

    std::string_view target = request.target;
    // Cut before the token is looked for, so a '/' in the query cannot be taken for the token's
    // end.
    target = target.substr(0, target.find_first_of("?#"));
    // "/<token>/<encoded path>": the token first, so nothing is looked up without it.
    auto const token_end = target.find('/', 1);
    // For "/ab12/srv/a.mp4" the second slash is at 5, so substr(1, 4) is "ab12" and the path that
    // remains, "/srv/a.mp4", keeps its leading slash. A wrong token gets the same 404 as a missing
    // file.
    if (token_end == std::string_view::npos || !tokens_equal(target.substr(1, token_end - 1), token)) {
        return refusal(404, head_only);
    }
    // The prefix is compared before decoding; only the name behind it is decoded.
    if (auto const rest = target.substr(token_end); rest.starts_with(LIVE_STREAM_PREFIX)) {
        auto name = percent_decode(rest.substr(LIVE_STREAM_PREFIX.size()));
        if (!name || name->empty() || head_only) return refusal(404, head_only);
        MediaAnswer answer;
        // The stream is not looked up here. MediaConnection sees `live_name`, opens the stream,
        // and puts not_found_answer() in place of this answer if it gets none.
        answer.status = 200;
        answer.head = live_stream_head();
        answer.live_name = std::move(*name);
        return answer;
    }
    auto resolved = scope.resolve(target.substr(token_end));
    if (!resolved) return refusal(404, head_only);

    // The resolved path has no link left in it; one put there since is not followed.
    FileDescriptor file = FileDescriptor::open(*resolved, O_RDONLY | O_NOFOLLOW);
    struct stat status {};
    // Asks the open descriptor, not the path, so the size and kind belong to the very file that is
    // sent even if the path is replaced meanwhile.
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return refusal(404, head_only);
    auto const size = static_cast<std::uint64_t>(status.st_size);
    auto const type = media_content_type(*resolved);

    // The whole rest of the range is streamed: a media element reads on from where it asked.
    auto const decision = decide_byte_range(request.range, size, std::numeric_limits<std::uint64_t>::max());
    MediaAnswer answer;
    if (decision.answer == RangeAnswer::unsatisfiable) {
        answer.status = 416;
        answer.head = head_start(416, type, 0) + "Accept-Ranges: bytes\r\nContent-Range: bytes */" +
                      std::to_string(size) + "\r\n\r\n";
        return answer;
    }
    // ByteRange is a first byte and a length. The part {200, 800} of a 1000-byte file gives 206
    // with Content-Length 800; without a part, {0, 1000} gives 200.
    ByteRange const range = decision.answer == RangeAnswer::part ? decision.range : ByteRange{0, size};
    answer.status = decision.answer == RangeAnswer::part ? 206 : 200;
    answer.head = head_start(answer.status, type, range.length) + "Accept-Ranges: bytes\r\n";
    if (answer.status == 206) answer.head += "Content-Range: " + content_range(range, size) + "\r\n";
    answer.head += "\r\n";
    // For HEAD or an empty file the descriptor is not handed on and closes on return; with
    // `length` 0 the connection finishes after the head.
    if (!head_only && range.length > 0) {
        answer.file = std::move(file);
        answer.first = range.first;
        answer.length = range.length;
    }
    return answer;
}

MediaAnswer head_too_large_answer() { return refusal(431, false); }

MediaAnswer not_found_answer() { return refusal(404, false); }

// Written out apart from head_start, which always adds a Content-Length. A change to the shared
// headers has to be made in both.
std::string live_stream_head() {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nCache-Control: no-store\r\n"
           "X-Content-Type-Options: nosniff\r\nAccess-Control-Allow-Origin: " +
           std::string(PAGE_ORIGIN) + "\r\nConnection: close\r\n\r\n";
}

}  // namespace qv::shell
