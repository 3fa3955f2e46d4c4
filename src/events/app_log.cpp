// append_app_log: the "system-log" event at once, the app.log line through one
// writer thread. The writer takes every pending line in one go and appends them
// with one write per folder, so lines never tear, and callers never touch the disk.
#include "events/app_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "base/file_descriptor.hpp"
#include "base/panic_log.hpp"
#include "base/time.hpp"
#include "events/event_bus.hpp"
#include "events/event_names.hpp"

namespace qv {

json::TypeOps const& json_ops(json::Tag<SystemLogEntry>) {
    static json::TypeOps const ops = json::record<SystemLogEntry>(
        "SystemLogEntry", {
                              json::field("level", &SystemLogEntry::level),
                              json::field("message", &SystemLogEntry::message),
                              json::field("timestamp", &SystemLogEntry::timestamp),
                          });
    return ops;
}

namespace {

struct PendingLine {
    std::filesystem::path folder;
    std::string text;
};

void append_lines(std::filesystem::path const& folder, std::string_view lines) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    auto file = folder / "app.log";
    auto log = FileDescriptor::open(file, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (!log) return;
    while (!lines.empty()) {
        ssize_t written = ::write(log.get(), lines.data(), lines.size());
        if (written <= 0) break;
        lines.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Lives for the whole process (never destroyed, so no static-destruction race with
// threads that still log); its thread is the only one that writes app.log.
class LogWriter {
public:
    static LogWriter& instance() {
        static LogWriter* const writer = new LogWriter();
        return *writer;
    }

    void enqueue(std::filesystem::path folder, std::string text) {
        {
            std::lock_guard lock(m_mutex);
            if (m_pending.size() >= MAX_PENDING_LOG_LINES) {
                ++m_dropped;
                return;
            }
            m_pending.push_back({std::move(folder), std::move(text)});
            ++m_enqueued;
        }
        m_wake.notify_one();
    }

    bool flush(std::chrono::milliseconds limit) {
        std::unique_lock lock(m_mutex);
        std::uint64_t const target = m_enqueued;
        return m_done.wait_for(lock, limit, [&] { return m_written >= target; });
    }

private:
    LogWriter() {
        std::thread([this] { run(); }).detach();
        // Lines queued by the last moments of a normal exit still reach the file.
        std::atexit([] { LogWriter::instance().flush(std::chrono::seconds(2)); });
    }

    void run() {
        std::unique_lock lock(m_mutex);
        while (true) {
            m_wake.wait(lock, [&] { return !m_pending.empty() || m_dropped > 0; });
            std::deque<PendingLine> batch;
            batch.swap(m_pending);
            std::uint64_t dropped = std::exchange(m_dropped, 0);
            std::uint64_t const taken = batch.size();
            lock.unlock();

            if (dropped > 0 && !batch.empty()) {
                batch.push_back(
                    {batch.back().folder,
                     format_app_log_line(unix_now_secs(), std::to_string(dropped) +
                                                              " log lines were dropped because the "
                                                              "log writer fell behind.")});
            }
            std::size_t start = 0;
            while (start < batch.size()) {
                std::string lines;
                std::size_t end = start;
                while (end < batch.size() && batch[end].folder == batch[start].folder) {
                    lines += batch[end].text;
                    ++end;
                }
                append_lines(batch[start].folder, lines);
                start = end;
            }

            lock.lock();
            m_written += taken;
            m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<PendingLine> m_pending;
    std::uint64_t m_enqueued = 0;
    std::uint64_t m_written = 0;
    std::uint64_t m_dropped = 0;
};

}  // namespace

std::string format_app_log_line(std::uint64_t secs, std::string_view message) {
    std::string line = "[";
    line += std::to_string(secs);
    line += "] ";
    line.reserve(line.size() + message.size() + 1);
    for (char c : message) {
        if (c == '\n') {
            line += "\\n";
        } else if (c == '\r') {
            line += "\\r";
        } else {
            line += c;
        }
    }
    line += '\n';
    return line;
}

void append_app_log(std::string_view message) {
    std::uint64_t const secs = unix_now_secs();
    SystemLogEntry entry{"info", std::string(message), secs};
    // A lost event is not reported anywhere; the line below still goes to the file.
    (void)event_bus().deliver(events::SYSTEM_LOG, json::to_compact(entry), json::to_value(entry));
    if (auto folder = log_folder())
        LogWriter::instance().enqueue(std::move(*folder), format_app_log_line(secs, message));
}

bool flush_app_log(std::chrono::milliseconds limit) { return LogWriter::instance().flush(limit); }

}  // namespace qv
