/*
 * Keeps running capture sessions in a map and ties each one's life to its consumers. acquire()
 * joins a matching session or goes through start(), which looks up the window, launches the
 * capture thread and only then registers the entry. release() and stop_all() both end in stop(),
 * which takes the entry out of the map before it joins the thread. Entries are shared pointers, so
 * a caller that has found one can go on reading it after it has left the map.
 */
#include "capture/capture_registry.hpp"

#include <iostream>
#include <vector>

#include "base/uuid.hpp"
#include "capture/capture_errors.hpp"

namespace qv {

CaptureRegistry::~CaptureRegistry() { stop_all(); }

void CaptureRegistry::stop_all() {
    std::vector<std::string> ids;
    {
        std::lock_guard lock(m_mutex);
        // The identifiers are copied because stop() takes the same non-recursive mutex and erases
        // from the map, which would break this loop.
        for (auto const& [id, entry] : m_sessions) ids.push_back(id);
    }
    for (auto const& id : ids) stop(id);
}

Result<std::string> CaptureRegistry::start(WindowLocator const& locate, std::string_view label,
                                           std::uint32_t width, std::uint32_t height, std::uint32_t fps) {
    std::string const id = new_uuid_v4();
    std::cout << "capture: session " << id << " start requested label=" << label << std::endl;
    // The shell answers from its own table; the registry is not locked while it does.
    auto const window = locate(label);
    switch (window.outcome) {
        case NativeWindowLookup::Outcome::NoSuchWindow:
            return Error::not_found(capture_errors::no_window(label));
        case NativeWindowLookup::Outcome::Failed:
            return Error::io(capture_errors::window_handle(window.error));
        case NativeWindowLookup::Outcome::OtherKind:
            return Error::invalid(capture_errors::not_x11_window(label));
        case NativeWindowLookup::Outcome::X11Window:
            break;
    }
    auto entry = std::make_shared<Entry>();
    entry->label = std::string(label);
    entry->width = width;
    entry->height = height;
    entry->fps = fps;
    // This record is shared with the capture thread, which holds its own reference for as long as
    // it runs.
    entry->shared = std::make_shared<CaptureShared>(id, std::string(label), window.xid, width, height, fps);

    std::lock_guard lock(m_mutex);
    try {
        entry->thread = std::thread(capture_thread_main, entry->shared);
    } catch (std::system_error const& error) {
        // The entry is not in the map yet, so returning here drops it and leaves nothing to undo.
        return Error::io(capture_errors::spawn_capture_thread(error.what()));
    }
    m_sessions.emplace(id, std::move(entry));
    return id;
}

Result<CaptureLease> CaptureRegistry::acquire(WindowLocator const& locate, std::string_view label,
                                              std::uint32_t width, std::uint32_t height, std::uint32_t fps,
                                              FrameSender sender, bool blocking) {
    {
        std::lock_guard lock(m_mutex);
        for (auto const& [id, entry] : m_sessions) {
            // Compares the sizes as requested, not as captured: a request for 0 × 0 joins a
            // session started with 0 × 0, but not one started with the window's actual size.
            if (entry->label == label && entry->width == width && entry->height == height &&
                entry->fps == fps) {
                return CaptureLease{id, entry->shared->consumers.add(std::move(sender), blocking), blocking};
            }
        }
    }
    // start() locks m_mutex itself, so the lock of the search above must have ended by now.
    std::string const id = TRY(start(locate, label, width, height, fps));
    std::lock_guard lock(m_mutex);
    auto found = m_sessions.find(id);
    // Between start() and this lock the new session is already visible to others, and stop() or
    // stop_all() may have removed it.
    if (found == m_sessions.end()) {
        return Error::busy(capture_errors::ended_while_joining(label));
    }
    return CaptureLease{id, found->second->shared->consumers.add(std::move(sender), blocking), blocking};
}

void CaptureRegistry::release(std::string_view session_id, std::uint64_t consumer_id) {
    bool none_left = false;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_sessions.find(session_id);
        if (found == m_sessions.end()) return;
        none_left = found->second->shared->consumers.remove(consumer_id);
    }
    // Called after the block has let go of m_mutex, since stop() locks it again and waits for a
    // thread.
    if (none_left) stop(session_id);
}

void CaptureRegistry::stop(std::string_view session_id) {
    std::shared_ptr<Entry> entry;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_sessions.find(session_id);
        if (found == m_sessions.end()) return;
        // Taking the entry out under the lock means that a second stop() for the same identifier
        // finds nothing and returns, without waiting for the join below.
        entry = std::move(found->second);
        m_sessions.erase(found);
    }
    // The flag is set before the wake, so that a capture thread woken from its poll sees it at the
    // next loop test.
    entry->shared->stop.store(true);
    entry->shared->signal_wake();
    {
        std::lock_guard lock(entry->thread_mutex);
        // A std::thread destroyed while still joinable ends the program, so the join has to come
        // before the entry goes away.
        if (entry->thread.joinable()) entry->thread.join();
    }
    std::lock_guard lock(entry->shared->status_mutex);
    // Written after the join, so the capture thread cannot overwrite it; an earlier "error" state
    // is replaced, while last_error stays.
    entry->shared->status.state = "stopped";
}

std::shared_ptr<CaptureRegistry::Entry> CaptureRegistry::find(std::string_view session_id) const {
    std::lock_guard lock(m_mutex);
    auto found = m_sessions.find(session_id);
    // The caller gets shared ownership, so the entry outlives a stop() that erases it meanwhile.
    return found == m_sessions.end() ? nullptr : found->second;
}

std::optional<CaptureStatus> CaptureRegistry::status(std::string_view session_id) const {
    auto entry = find(session_id);
    if (!entry) return std::nullopt;
    // m_mutex is already free here; only the session's own status lock is held while the record is
    // copied.
    std::lock_guard lock(entry->shared->status_mutex);
    return entry->shared->status;
}

std::size_t CaptureRegistry::size() const {
    std::lock_guard lock(m_mutex);
    return m_sessions.size();
}

std::optional<std::pair<std::size_t, std::size_t>> CaptureRegistry::consumer_counts(
    std::string_view session_id) const {
    auto entry = find(session_id);
    if (!entry) return std::nullopt;
    return std::pair(entry->shared->consumers.blocking_count(),
                     entry->shared->consumers.non_blocking_count());
}

}  // namespace qv
