// The app: scheme (the embedded front end) and the asset: scheme (local files in the asset
// scope), and the web context that serves both.
#include <gio/gio.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "shell/byte_range.hpp"
#include "shell/content_policy.hpp"
#include "shell/embedded_files.hpp"
#include "shell/shell_internal.hpp"

namespace qv::shell {
namespace {

struct ResponseHeaders {
    std::string_view type;
    std::string const* policy = nullptr;
    bool for_our_pages = false;  // a local file, read by our pages from another origin
    std::string content_range;   // set on a 206 or 416 answer
};

void finish_with(WebKitURISchemeRequest* request, GInputStream* stream, gint64 size, guint status,
                 char const* reason, ResponseHeaders const& wanted) {
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    std::string const type(wanted.type);
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    webkit_uri_scheme_response_set_status(response, status, reason);
    // The header list replaces what WebKit would derive, so the type is named in it too;
    // without it a page's fetch sees no Content-Type at all.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    if (size >= 0) {
        // A media element learns the length of what it loads from this header only.
        soup_message_headers_append(headers, "Content-Length", std::to_string(size).c_str());
    }
    if (wanted.policy) {
        soup_message_headers_append(headers, "Content-Security-Policy", wanted.policy->c_str());
    }
    if (wanted.for_our_pages) {
        // Local files are another origin than the pages; only our own pages may read them.
        soup_message_headers_append(headers, "Access-Control-Allow-Origin", "app://localhost");
        // Media elements seek only in a resource that says it serves parts.
        soup_message_headers_append(headers, "Accept-Ranges", "bytes");
        soup_message_headers_append(headers, "Access-Control-Expose-Headers", "Content-Range, Accept-Ranges");
    }
    if (!wanted.content_range.empty()) {
        soup_message_headers_append(headers, "Content-Range", wanted.content_range.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

void finish_not_found(WebKitURISchemeRequest* request, bool for_our_pages = false) {
    static constexpr char BODY[] = "Not found.";
    GInputStream* stream = g_memory_input_stream_new_from_data(BODY, sizeof BODY - 1, nullptr);
    finish_with(request, stream, sizeof BODY - 1, 404, "Not Found",
                {.type = "text/plain; charset=utf-8", .for_our_pages = for_our_pages});
    g_object_unref(stream);
}

void on_app_scheme(WebKitURISchemeRequest* request, gpointer data) {
    auto* impl = static_cast<ShellApp::Impl*>(data);
    char const* path = webkit_uri_scheme_request_get_path(request);
    auto const* file = resolve_page_request(embedded_files(), path ? path : "/");
    if (!file) {
        finish_not_found(request);
        return;
    }
    auto const type = content_type_for(file->key);
    GInputStream* stream =
        g_memory_input_stream_new_from_data(file->data, static_cast<gssize>(file->size), nullptr);
    bool const is_html = std::string_view(file->key).ends_with(".html");
    finish_with(request, stream, static_cast<gint64>(file->size), 200, "OK",
                {.type = type, .policy = is_html ? &impl->content_policy : nullptr});
    g_object_unref(stream);
}

std::optional<std::string_view> range_header(WebKitURISchemeRequest* request) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    char const* value = headers ? soup_message_headers_get_one(headers, "Range") : nullptr;
    if (!value) return std::nullopt;
    return std::string_view(value);
}

// The bytes of one range, or null when the file is shorter than it claimed.
GBytes* read_part(GInputStream* stream, ByteRange range) {
    if (!g_seekable_seek(G_SEEKABLE(stream), static_cast<goffset>(range.first), G_SEEK_SET, nullptr,
                         nullptr)) {
        return nullptr;
    }
    GBytes* bytes = g_input_stream_read_bytes(stream, range.length, nullptr, nullptr);
    if (bytes && g_bytes_get_size(bytes) == 0) {
        g_bytes_unref(bytes);
        return nullptr;
    }
    return bytes;
}

// The file is opened here, but WebKit reads the stream on its own; a slow disk never holds
// the window thread for longer than the open.
void on_asset_scheme(WebKitURISchemeRequest* request, gpointer data) {
    auto* impl = static_cast<ShellApp::Impl*>(data);
    char const* path = webkit_uri_scheme_request_get_path(request);
    auto resolved = impl->assets.resolve(path ? path : "");
    if (!resolved) {
        finish_not_found(request, true);
        return;
    }
    GFile* file = g_file_new_for_path(resolved->c_str());
    GFileInputStream* stream = g_file_read(file, nullptr, nullptr);
    g_object_unref(file);
    if (!stream) {
        finish_not_found(request, true);
        return;
    }
    std::error_code error;
    auto const size = std::filesystem::file_size(*resolved, error);
    gboolean uncertain = FALSE;
    gchar* type = g_content_type_guess(resolved->c_str(), nullptr, 0, &uncertain);
    gchar* mime = type ? g_content_type_get_mime_type(type) : nullptr;
    ResponseHeaders wanted{.type = mime ? mime : "application/octet-stream", .for_our_pages = true};
    auto const decision = error ? RangeDecision{} : decide_byte_range(range_header(request), size);
    if (decision.answer == RangeAnswer::unsatisfiable) {
        wanted.content_range = "bytes */" + std::to_string(size);
        GInputStream* empty = g_memory_input_stream_new();
        finish_with(request, empty, 0, 416, "Range Not Satisfiable", wanted);
        g_object_unref(empty);
    } else if (decision.answer == RangeAnswer::part) {
        // The part is read here (at most MAX_RANGE_BYTES), so the answer carries exactly
        // the bytes its Content-Range names.
        GBytes* part = read_part(G_INPUT_STREAM(stream), decision.range);
        if (!part) {
            finish_not_found(request, true);
        } else {
            // A short read answers the bytes it got; the element asks again for the rest.
            ByteRange const sent{decision.range.first, g_bytes_get_size(part)};
            wanted.content_range = content_range(sent, size);
            GInputStream* body = g_memory_input_stream_new_from_bytes(part);
            finish_with(request, body, static_cast<gint64>(g_bytes_get_size(part)), 206, "Partial Content",
                        wanted);
            g_object_unref(body);
            g_bytes_unref(part);
        }
    } else {
        finish_with(request, G_INPUT_STREAM(stream), error ? -1 : static_cast<gint64>(size), 200, "OK",
                    wanted);
    }
    g_free(mime);
    g_free(type);
    g_object_unref(stream);
}

}  // namespace

WebKitWebContext* make_web_context(ShellApp::Impl& impl) {
    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(context, "app", on_app_scheme, &impl, nullptr);
    webkit_web_context_register_uri_scheme(context, "asset", on_asset_scheme, &impl, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
    webkit_security_manager_register_uri_scheme_as_secure(security, "asset");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "asset");
    return context;
}

}  // namespace qv::shell
