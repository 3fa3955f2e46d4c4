/*
 * Opens an X11 connection, asks the server for the extensions that capture uses and tries out a
 * shared-memory attach, turning each failure into a sentence from capture_errors.
 * check_capture_support runs the steps in that order and stops at the first failure, since each
 * step needs the one before it. The first two steps also stand alone, for callers that go on using
 * the connection.
 */
#include "capture/x11_support.hpp"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/shm.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "capture/capture_errors.hpp"

namespace qv {

namespace {

// Codes 0 to 17 index the table, so 3 gives "BadWindow". From 18 up the fallback is used, since
// extensions number their errors above the core ones.
char const* x_error_name(std::uint8_t code) {
    static char const* const names[] = {
        "Success",   "BadRequest", "BadValue",    "BadWindow",   "BadPixmap", "BadAtom",
        "BadCursor", "BadFont",    "BadMatch",    "BadDrawable", "BadAccess", "BadAlloc",
        "BadColor",  "BadGC",      "BadIDChoice", "BadName",     "BadLength", "BadImplementation"};
    return code < std::size(names) ? names[code] : "extension error";
}

std::string connection_error_text(int code) {
    switch (code) {
        case XCB_CONN_ERROR:
            return "the connection failed";
        case XCB_CONN_CLOSED_EXT_NOTSUPPORTED:
            return "an extension is not supported";
        case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
            return "out of memory";
        case XCB_CONN_CLOSED_REQ_LEN_EXCEED:
            return "a request was too long";
        case XCB_CONN_CLOSED_PARSE_ERR:
            return "the display name could not be read";
        case XCB_CONN_CLOSED_INVALID_SCREEN:
            return "the display has no such screen";
        default:
            return "error " + std::to_string(code);
    }
}

}  // namespace

std::string x_error_text(xcb_generic_error_t const* error) {
    if (!error) return "no reply";
    return "X error " + std::to_string(error->error_code) + " (" + x_error_name(error->error_code) + ")";
}

Result<xcb_connection_t*> open_capture_connection() {
    char const* display = std::getenv("DISPLAY");
    if (!display || !*display) return Error::io(capture_errors::connection(capture_errors::no_display()));
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    // xcb_connect answers a connection object even when it fails, so the error is asked for
    // separately and the failed object still has to be released.
    if (int const code = xcb_connection_has_error(connection); code != 0) {
        xcb_disconnect(connection);
        return Error::io(capture_errors::connection(connection_error_text(code)));
    }
    return connection;
}

Result<std::uint8_t> check_capture_extensions(xcb_connection_t* connection) {
    using capture_errors::extension_missing;
    using capture_errors::extension_too_old;
    // Presence is tested before each version query, because xcb shuts the whole connection down
    // when a request is sent for an extension the server lacks.
    if (!xcb_get_extension_data(connection, &xcb_composite_id)->present) {
        return Error::io(capture_errors::composite(extension_missing()));
    }
    // The reply is malloc'ed and freed by the caller. With a null error argument a failure shows
    // up just as a null reply, hence the "no reply" text below.
    auto* composite =
        xcb_composite_query_version_reply(connection, xcb_composite_query_version(connection, 0, 4), nullptr);
    if (!composite) return Error::io(capture_errors::composite(x_error_text(nullptr)));
    // 0.4 is asked for but 0.2 is enough: 0.1 fails, 0.2 and 1.0 pass.
    bool const pixmaps = composite->major_version > 0 || composite->minor_version >= 2;
    auto const composite_version = std::pair(composite->major_version, composite->minor_version);
    std::free(composite);
    if (!pixmaps) {
        return Error::io(
            capture_errors::composite(extension_too_old(composite_version.first, composite_version.second)));
    }

    // xcb owns this record, so it is not freed here and is still valid at the return.
    auto const* damage_data = xcb_get_extension_data(connection, &xcb_damage_id);
    if (!damage_data->present) return Error::io(capture_errors::damage(extension_missing()));
    auto* damage =
        xcb_damage_query_version_reply(connection, xcb_damage_query_version(connection, 1, 1), nullptr);
    if (!damage) return Error::io(capture_errors::damage(x_error_text(nullptr)));
    std::free(damage);

    if (!xcb_get_extension_data(connection, &xcb_shm_id)->present) {
        return Error::io(capture_errors::shm(extension_missing()));
    }
    auto* shm = xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr);
    if (!shm) return Error::io(capture_errors::shm(x_error_text(nullptr)));
    std::free(shm);
    return damage_data->first_event;
}

CaptureCheck check_capture_support() {
    auto connection = open_capture_connection();
    if (!connection) return {false, connection.error().message};
    auto extensions = check_capture_extensions(*connection);
    // Later steps overwrite this result instead of returning, so each path from here reaches the
    // disconnect at the end.
    CaptureCheck check{true, capture_errors::capture_available()};
    if (!extensions) {
        check = {false, extensions.error().message};
    } else {
        // A display on another machine cannot share this machine's memory.
        int const id = ::shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
        if (id < 0) {
            check = {false, capture_errors::shm(std::strerror(errno))};
        } else {
            xcb_shm_seg_t const segment = xcb_generate_id(*connection);
            // The checked attach waits for the server's verdict. The id is then removed on success
            // and failure alike, so the segment does not outlive this check.
            auto* failure =
                xcb_request_check(*connection, xcb_shm_attach_checked(*connection, segment, id, 1));
            ::shmctl(id, IPC_RMID, nullptr);
            if (failure) {
                check = {false, capture_errors::shm(x_error_text(failure))};
                std::free(failure);
            } else {
                xcb_shm_detach(*connection, segment);
            }
        }
    }
    xcb_disconnect(*connection);
    return check;
}

}  // namespace qv
