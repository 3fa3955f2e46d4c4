// The X11 side of a capture session. Composite redirects the window off-screen and
// names its pixmap, so a covered, lowered or off-screen window still gives its own
// pixels; Damage says when they changed; MIT-SHM GetImage reads the pixmap into a
// shared buffer that is kept from frame to frame. xcb connections may be used from
// several threads: the capture thread reads events, the copy thread waits for replies.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>
#include <vector>

#include "capture/capture_session.hpp"
#include "capture/nv12_conversion.hpp"
#include "capture/x11_support.hpp"
#include "media_engine/thread_name.hpp"

namespace qv {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto REPEAT_CHECK = 5ms;  // longest poll: events read by the copy thread are seen this late
constexpr auto GAP_CHECK_EVERY = 5s;
constexpr auto GAP_REPORTED_AFTER = 2s;
constexpr auto COPY_WAIT = 50ms;
// Frames whose buffers the copy thread keeps for reuse: enough for a full consumer channel
// of 8, the latest slot and a writer's last picture, with room for a second consumer's.
constexpr std::size_t REUSED_CAPTURE_FRAMES = 16;

// "2.5s", "3s": seconds without trailing zeros in the fraction.
std::string seconds_text(Clock::duration elapsed) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", std::chrono::duration<double>(elapsed).count());
    std::string result = text;
    while (result.back() == '0') result.pop_back();
    if (result.back() == '.') result.pop_back();
    return result + "s";
}

void say(std::string const& line) { std::cout << line << std::endl; }

// The latest converted frame and a count that grows with each one.
struct LatestFrame {
    std::mutex mutex;
    FramePtr frame;
    std::uint64_t sequence = 0;
};

// What the capture thread asks of the copy thread: read the pixels again, and first name
// the window's pixmap again (after a map or a resize).
struct CopyRequests {
    std::mutex mutex;
    std::condition_variable wake;
    bool copy = false;
    bool rename = false;
    bool closed = false;
    std::atomic<std::uint64_t> copy_drops{0};
};

// A System V shared-memory segment attached to this process and to the X server.
class SharedImage {
public:
    SharedImage() = default;
    SharedImage(SharedImage const&) = delete;
    SharedImage& operator=(SharedImage const&) = delete;
    ~SharedImage() { release(); }

    // Makes room for `bytes`; an existing segment that is large enough stays.
    Result<void> ensure(xcb_connection_t* connection, std::size_t bytes) {
        if (m_address && m_bytes >= bytes) return {};
        release();
        int const id = ::shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0) return Error::io(std::strerror(errno));
        void* address = ::shmat(id, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) {
            int const error = errno;
            ::shmctl(id, IPC_RMID, nullptr);
            return Error::io(std::strerror(error));
        }
        xcb_shm_seg_t const segment = xcb_generate_id(connection);
        auto* failure = xcb_request_check(connection, xcb_shm_attach_checked(connection, segment, id, 0));
        // Marked for removal now: the kernel frees it once both sides have detached.
        ::shmctl(id, IPC_RMID, nullptr);
        if (failure) {
            std::string const text = x_error_text(failure);
            std::free(failure);
            ::shmdt(address);
            return Error::io(text);
        }
        m_connection = connection;
        m_segment = segment;
        m_address = static_cast<std::uint8_t*>(address);
        m_bytes = bytes;
        return {};
    }

    void release() {
        if (!m_address) return;
        xcb_shm_detach(m_connection, m_segment);
        xcb_flush(m_connection);
        ::shmdt(m_address);
        m_address = nullptr;
        m_bytes = 0;
    }

    std::uint8_t const* address() const { return m_address; }
    xcb_shm_seg_t segment() const { return m_segment; }

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_shm_seg_t m_segment = 0;
    std::uint8_t* m_address = nullptr;
    std::size_t m_bytes = 0;
};

struct CopyContext {
    CaptureShared& shared;
    xcb_connection_t* connection;
    std::uint32_t width;  // the session's size
    std::uint32_t height;
    SharedImage& image;
    LatestFrame& latest;
    CopyRequests& requests;
    xcb_damage_damage_t damage;
    Clock::duration interval;  // one frame at the session's rate
};

// The frames the copy thread converts into. A frame is never changed once handed out; its
// buffer is taken again only when every holder (the latest slot, consumers' channels, a
// writer's last picture) has let go of it, so a converted picture costs no allocation of
// megabytes and no clearing of them.
class ReusedFrames {
public:
    std::shared_ptr<CaptureFrame> next(std::size_t bytes) {
        std::shared_ptr<CaptureFrame> frame;
        for (auto const& held : m_frames) {
            if (held.use_count() != 1) continue;
            // Pairs with the release of the last holder's count, so its reads of the old
            // picture are over before the buffer is written again.
            std::atomic_thread_fence(std::memory_order_acquire);
            frame = held;
            break;
        }
        if (!frame) {
            frame = std::make_shared<CaptureFrame>();
            if (m_frames.size() < REUSED_CAPTURE_FRAMES) m_frames.push_back(frame);
        }
        frame->data.resize(bytes);
        return frame;
    }

private:
    std::vector<std::shared_ptr<CaptureFrame>> m_frames;
};

// The copy thread: reads the pixmap back and converts it, one request at a time.
void copy_thread_main(CopyContext context) {
    name_current_thread("capture-copy-" + context.shared.session_id);
    auto& shared = context.shared;
    xcb_connection_t* const connection = context.connection;
    xcb_pixmap_t pixmap = XCB_NONE;
    std::uint32_t pixmap_width = 0, pixmap_height = 0;
    std::vector<std::uint8_t> fitted;
    ReusedFrames reused;
    std::uint32_t converted_in_window = 0;
    auto measure_start = Clock::now();
    // When the last read-back began. A window that draws faster than the session's rate (a
    // transition, a video at 60 Hz) is still read back at most once per frame interval:
    // the hand-out takes one picture an interval, so a second read-back within it would be
    // converted only to be replaced unseen, with the window's painting waiting on the cores.
    Clock::time_point last_copy{};

    auto drop = [&] { context.requests.copy_drops.fetch_add(1, std::memory_order_relaxed); };
    auto free_pixmap = [&] {
        if (pixmap != XCB_NONE) xcb_free_pixmap(connection, pixmap);
        pixmap = XCB_NONE;
    };

    while (!shared.stop.load()) {
        bool rename = false;
        {
            std::unique_lock lock(context.requests.mutex);
            context.requests.wake.wait_for(lock, COPY_WAIT,
                                           [&] { return context.requests.copy || context.requests.closed; });
            if (context.requests.closed) break;
            if (!context.requests.copy) continue;
            // Changes made meanwhile join this request; the read-back below shows them all.
            if (context.requests.wake.wait_until(lock, last_copy + context.interval,
                                                 [&] { return context.requests.closed; })) {
                break;
            }
            context.requests.copy = false;
            rename = std::exchange(context.requests.rename, false);
        }
        if (rename || pixmap == XCB_NONE) {
            free_pixmap();
            xcb_pixmap_t const named = xcb_generate_id(connection);
            auto* failure = xcb_request_check(
                connection, xcb_composite_name_window_pixmap_checked(connection, shared.window, named));
            if (failure) {
                // Not mapped (yet): the map event asks again.
                std::free(failure);
                drop();
                continue;
            }
            auto* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, named), nullptr);
            if (!geometry) {
                xcb_free_pixmap(connection, named);
                drop();
                continue;
            }
            pixmap = named;
            pixmap_width = geometry->width;
            pixmap_height = geometry->height;
            std::free(geometry);
            if (!context.image.ensure(connection, std::size_t{pixmap_width} * pixmap_height * 4)) {
                free_pixmap();
                drop();
                continue;
            }
        }
        last_copy = Clock::now();
        // Damage before this point is covered by the read below; later damage asks again.
        xcb_damage_subtract(connection, context.damage, XCB_NONE, XCB_NONE);
        xcb_generic_error_t* failure = nullptr;
        auto* reply = xcb_shm_get_image_reply(
            connection,
            xcb_shm_get_image(connection, pixmap, 0, 0, static_cast<std::uint16_t>(pixmap_width),
                              static_cast<std::uint16_t>(pixmap_height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                              context.image.segment(), 0),
            &failure);
        if (!reply) {
            std::free(failure);
            free_pixmap();  // named again at the next request
            drop();
            continue;
        }
        bool const four_bytes_per_pixel = reply->depth == 24 || reply->depth == 32;
        std::free(reply);
        if (!four_bytes_per_pixel || pixmap_width == 0 || pixmap_height == 0) {
            drop();
            continue;
        }

        BgraPicture picture{context.image.address(), std::size_t{pixmap_width} * 4, pixmap_width,
                            pixmap_height};
        if (pixmap_width != context.width || pixmap_height != context.height) {
            fit_bgra(picture, context.width, context.height, fitted);
            picture = {fitted.data(), std::size_t{context.width} * 4, context.width, context.height};
        }
        auto frame = reused.next(nv12_bytes(context.width, context.height));
        bgra_to_nv12(picture, frame->data.data());
        frame->width = context.width;
        frame->height = context.height;
        frame->captured_at_ms = unix_now_ms();
        {
            std::lock_guard lock(context.latest.mutex);
            context.latest.frame = std::move(frame);
            ++context.latest.sequence;
        }
        shared.signal_wake();

        ++converted_in_window;
        bool const measured = Clock::now() - measure_start >= 1s;
        {
            std::lock_guard lock(shared.status_mutex);
            ++shared.status.frames_captured;
            shared.status.width = context.width;
            shared.status.height = context.height;
            if (measured) shared.status.fps = converted_in_window;
        }
        if (measured) {
            converted_in_window = 0;
            measure_start = Clock::now();
        }
    }
    free_pixmap();
    xcb_flush(connection);
    say("capture: copy thread " + shared.session_id + " ended");
}

// An X11 connection that is closed on every way out.
struct Connection {
    xcb_connection_t* handle = nullptr;
    ~Connection() {
        if (handle) xcb_disconnect(handle);
    }
};

bool is_event(xcb_generic_event_t const* event, std::uint8_t type) {
    return (event->response_type & 0x7F) == type;
}

}  // namespace

void capture_thread_main(std::shared_ptr<CaptureShared> shared_handle) {
    CaptureShared& shared = *shared_handle;
    name_current_thread("wgc-capture-" + shared.session_id);
    auto fail = [&](std::string message) { set_capture_error(shared, std::move(message)); };

    // 1. The connection and the three extensions.
    Connection connection;
    auto opened = open_capture_connection();
    if (!opened) return fail(opened.error().message);
    connection.handle = *opened;
    xcb_connection_t* const x = connection.handle;
    auto damage_base = check_capture_extensions(x);
    if (!damage_base) return fail(damage_base.error().message);

    // 2. The window's size; 0 in the request means the window's own.
    xcb_generic_error_t* failure = nullptr;
    auto* geometry = xcb_get_geometry_reply(x, xcb_get_geometry(x, shared.window), &failure);
    if (!geometry) {
        std::string const text = x_error_text(failure);
        std::free(failure);
        return fail("window geometry: " + text);
    }
    std::uint32_t const width =
        shared.requested_width ? shared.requested_width : std::max<std::uint32_t>(geometry->width, 1);
    std::uint32_t const height =
        shared.requested_height ? shared.requested_height : std::max<std::uint32_t>(geometry->height, 1);
    std::free(geometry);

    // 3. Redirection, the window's structure events, the damage object.
    auto check = [&](xcb_void_cookie_t cookie, char const* step) -> bool {
        if (auto* error = xcb_request_check(x, cookie)) {
            fail(std::string(step) + ": " + x_error_text(error));
            std::free(error);
            return false;
        }
        return true;
    };
    if (!check(xcb_composite_redirect_window_checked(x, shared.window, XCB_COMPOSITE_REDIRECT_AUTOMATIC),
               "Composite redirection")) {
        return;
    }
    auto unredirect = [&] {
        xcb_composite_unredirect_window(x, shared.window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    };
    std::uint32_t const event_mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    if (!check(xcb_change_window_attributes_checked(x, shared.window, XCB_CW_EVENT_MASK, &event_mask),
               "window events")) {
        unredirect();
        return;
    }
    xcb_damage_damage_t const damage = xcb_generate_id(x);
    if (!check(xcb_damage_create_checked(x, damage, shared.window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY),
               "Damage")) {
        unredirect();
        return;
    }

    // 4. The shared memory for the window's pixels.
    SharedImage image;
    if (auto made = image.ensure(x, std::size_t{width} * height * 4); !made) {
        xcb_damage_destroy(x, damage);
        unredirect();
        return fail("shared memory: " + made.error().message);
    }
    {
        std::lock_guard lock(shared.status_mutex);
        shared.status.state = "active";
        shared.status.width = width;
        shared.status.height = height;
    }

    // 5. The copy thread, asked at once for the first picture.
    auto const interval = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / std::max<std::uint32_t>(shared.fps, 1)));
    LatestFrame latest;
    CopyRequests requests;
    requests.copy = true;
    requests.rename = true;
    std::thread copy_thread;
    try {
        copy_thread = std::thread(copy_thread_main, CopyContext{shared, x, width, height, image, latest,
                                                                requests, damage, interval});
    } catch (std::system_error const& error) {
        xcb_damage_destroy(x, damage);
        unredirect();
        return fail(std::string("spawn copy thread: ") + error.what());
    }

    std::uint64_t skipped = 0;
    auto ask_copy = [&](bool rename) {
        {
            std::lock_guard lock(requests.mutex);
            if (requests.copy) ++skipped;  // the pending read covers this change too
            requests.copy = true;
            requests.rename = requests.rename || rename;
        }
        requests.wake.notify_one();
    };

    auto const loop_start = Clock::now();
    auto interval_start = loop_start;
    bool handed_out_this_interval = false;
    std::uint64_t handed_out_sequence = 0;
    auto last_hand_out = loop_start;
    auto last_gap_check = loop_start;
    bool connection_open = true;

    auto hand_out = [&](bool only_if_new) {
        FramePtr frame;
        std::uint64_t sequence = 0;
        {
            std::lock_guard lock(latest.mutex);
            frame = latest.frame;
            sequence = latest.sequence;
        }
        if (only_if_new && (!frame || sequence == handed_out_sequence)) return false;
        if (!frame) frame = make_black_frame(width, height);
        shared.consumers.hand_out(frame, shared.stop);
        handed_out_sequence = sequence;
        last_hand_out = Clock::now();
        return true;
    };

    while (!shared.stop.load()) {
        auto now = Clock::now();
        // An interval that ends without a new picture repeats the latest one.
        if (now >= interval_start + interval) {
            if (!handed_out_this_interval) hand_out(false);
            interval_start += interval;
            handed_out_this_interval = false;
            // Far behind (a consumer held the hand-out): start afresh instead of a burst.
            if (Clock::now() - interval_start > interval * static_cast<int>(MAX_CATCH_UP_INTERVALS)) {
                interval_start = Clock::now();
            }
            continue;
        }
        if (!handed_out_this_interval && hand_out(true)) {
            handed_out_this_interval = true;
            continue;
        }

        while (connection_open) {
            xcb_generic_event_t* event = xcb_poll_for_event(x);
            if (!event) {
                if (xcb_connection_has_error(x)) connection_open = false;
                break;
            }
            if (is_event(event, *damage_base + XCB_DAMAGE_NOTIFY)) {
                ask_copy(false);
            } else if (is_event(event, XCB_MAP_NOTIFY)) {
                ask_copy(true);
            } else if (is_event(event, XCB_CONFIGURE_NOTIFY)) {
                auto const* configure = reinterpret_cast<xcb_configure_notify_event_t const*>(event);
                if (configure->window == shared.window) ask_copy(true);
            }
            std::free(event);
        }
        {
            std::lock_guard lock(shared.status_mutex);
            shared.status.frames_dropped = skipped + requests.copy_drops.load(std::memory_order_relaxed);
        }
        now = Clock::now();
        if (now - last_gap_check >= GAP_CHECK_EVERY) {
            last_gap_check = now;
            if (now - last_hand_out >= GAP_REPORTED_AFTER) {
                say("capture: session " + shared.session_id + " FEED GAP " +
                    seconds_text(now - last_hand_out) + " since last handed-out frame");
            }
        }

        auto const until_interval_end = interval_start + interval - now;
        auto const wait =
            std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(until_interval_end) + 1ms, 0ms,
                       std::chrono::milliseconds(REPEAT_CHECK));
        pollfd fds[2] = {{shared.wake.get(), POLLIN, 0},
                         {connection_open ? xcb_get_file_descriptor(x) : -1, POLLIN, 0}};
        ::poll(fds, 2, static_cast<int>(wait.count()));
        shared.drain_wake();
    }

    {
        std::lock_guard lock(requests.mutex);
        requests.closed = true;
    }
    requests.wake.notify_one();
    copy_thread.join();
    xcb_damage_destroy(x, damage);
    unredirect();
    image.release();
    xcb_flush(x);
    say("capture: session " + shared.session_id + " ended");
}

CaptureShared::CaptureShared(std::string id, std::string label, std::uint32_t window_id, std::uint32_t width,
                             std::uint32_t height, std::uint32_t rate)
    : session_id(std::move(id)),
      window_label(std::move(label)),
      window(window_id),
      requested_width(width),
      requested_height(height),
      fps(rate),
      wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    status.session_id = session_id;
    status.window_label = window_label;
    status.width = width;
    status.height = height;
    status.fps = fps;
}

void CaptureShared::signal_wake() {
    std::uint64_t const one = 1;
    if (wake) {
        ssize_t ignored = ::write(wake.get(), &one, sizeof one);
        (void)ignored;
    }
}

void CaptureShared::drain_wake() {
    std::uint64_t count = 0;
    if (wake) {
        ssize_t ignored = ::read(wake.get(), &count, sizeof count);
        (void)ignored;
    }
}

void set_capture_error(CaptureShared& shared, std::string message) {
    std::lock_guard lock(shared.status_mutex);
    shared.status.state = "error";
    shared.status.last_error = std::move(message);
}

}  // namespace qv
