// Who may open a camera: the app's own pages only.
#include "shell/media_capture.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace qv::shell {
namespace {

TEST(MediaCapture, only_the_app_origin_gets_cameras) {
    struct Case {
        std::string_view uri;
        bool allowed;
    };
    // The scheme and the whole host must match: "localhost.example.com" and "localhostx" begin
    // like the app's host, so a prefix test without the closing slash would let them in. The
    // comparison is exact in case, and an empty address is refused. Query and fragment play no
    // part.
    Case const cases[] = {
        {"app://localhost/index.html", true},
        {"app://localhost/index.html?window=main#x", true},
        {"app://localhost.example.com/index.html", false},
        {"app://localhostx/", false},
        {"app://other/index.html", false},
        {"https://localhost/index.html", false},
        {"http://127.0.0.1:8080/", false},
        {"asset://localhost/cam.html", false},
        {"file:///tmp/page.html", false},
        {"about:blank", false},
        {"", false},
        {"APP://LOCALHOST/index.html", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(media_capture_allowed(c.uri), c.allowed);
    }
}

}  // namespace
}  // namespace qv::shell
