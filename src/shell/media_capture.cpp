// Media capture in the web views. Cameras reach the page through getUserMedia; GStreamer's
// v4l2 and PipeWire sources serve the real devices, WebKit's mock devices serve the tests.
#include "shell/media_capture.hpp"

#include <webkit2/webkit2.h>

#include <cstdlib>

#include "events/app_log.hpp"
#include "shell/shell_internal.hpp"

namespace qv::shell {

namespace {

bool mock_devices_requested() {
    char const* value = std::getenv(MOCK_CAPTURE_ENV);
    return value != nullptr && std::string_view(value) == "1";
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
    bool const media =
        WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request) || WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request);
    if (!media) {
        return FALSE;  // not ours to answer: WebKit's default applies
    }
    char const* uri = webkit_web_view_get_uri(view);
    if (media_capture_allowed(uri != nullptr ? uri : "")) {
        webkit_permission_request_allow(request);
    } else {
        append_app_log("Shell: camera or microphone access refused for a page outside the app.");
        webkit_permission_request_deny(request);
    }
    return TRUE;
}

}  // namespace

bool media_capture_allowed(std::string_view uri) {
    // The origin must match whole: "app://localhost.evil/" and "app://localhostx" are not ours.
    return uri.starts_with(APP_ORIGIN);
}

void set_up_media_capture(WebKitSettings* settings) {
    webkit_settings_set_enable_media_stream(settings, TRUE);
    webkit_settings_set_enable_mock_capture_devices(settings, mock_devices_requested() ? TRUE : FALSE);
}

void connect_media_permissions(WebKitWebView* view) {
    g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
}

}  // namespace qv::shell
