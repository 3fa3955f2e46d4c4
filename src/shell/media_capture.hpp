// Cameras through the web view's media capture: the settings that turn it on, and the one
// rule for who may open a camera or a microphone (our own pages; nothing else).
#pragma once

#include <string_view>

typedef struct _WebKitSettings WebKitSettings;
typedef struct _WebKitWebView WebKitWebView;

namespace qv::shell {

// Set to "1" in the environment, the web views offer WebKit's mock camera and microphone in
// place of real devices (tests without hardware).
inline constexpr char const* MOCK_CAPTURE_ENV = "QUORVANE_MOCK_CAPTURE_DEVICES";

// Whether a page at `uri` may have the camera, the microphone or the device list: only the
// front end served by the app: scheme.
bool media_capture_allowed(std::string_view uri);

// Turns on media streams (and the mock devices when the environment asks for them).
void set_up_media_capture(WebKitSettings* settings);

// Answers the view's permission requests: user media and device info for our own pages,
// denial for everything else.
void connect_media_permissions(WebKitWebView* view);

}  // namespace qv::shell
