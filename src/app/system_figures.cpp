// System figures from /proc and statvfs. Parsing is kept apart from reading so
// that the rules (which lines, which mounts) are tested on fixed texts.
#include "app/system_figures.hpp"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <set>
#include <utility>

#include "base/file_descriptor.hpp"
#include "capture/x11_support.hpp"
#include "media_engine/encoder_choice.hpp"
#include "media_engine/media_engine_location.hpp"

namespace qv {

// Turns the text of /proc files and the block counts of statvfs into two records, the machine's
// fixed facts and its current load, and describes both for JSON. Text passes through the line and
// field helpers into parsers that keep no state, and thin readers feed those parsers the real
// files. Only MetricsSampler remembers anything: the last CPU reading, under its mutex, because
// CPU load exists only as the difference between two readings.
json::TypeOps const& json_ops(json::Tag<SystemInfo>) {
    static json::TypeOps const ops = json::record<SystemInfo>(
        "SystemInfo",
        {
            json::field("cpu_model", &SystemInfo::cpu_model),
            json::field("physical_cores", &SystemInfo::physical_cores),
            json::field("total_ram_mb", &SystemInfo::total_ram_mb),
            json::field("total_disk_mb", &SystemInfo::total_disk_mb),
            json::field("ffmpeg_available", &SystemInfo::ffmpeg_available),
            json::field("h264_encoder", &SystemInfo::h264_encoder),
            json::field("windows_graphics_capture_supported",
                        &SystemInfo::windows_graphics_capture_supported),
            json::field("windows_graphics_capture_reason", &SystemInfo::windows_graphics_capture_reason),
        });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<SystemMetrics>) {
    static json::TypeOps const ops = json::record<SystemMetrics>(
        "SystemMetrics", {
                             json::field("cpu_usage_percent", &SystemMetrics::cpu_usage_percent),
                             json::field("used_ram_percent", &SystemMetrics::used_ram_percent),
                             json::field("used_disk_percent", &SystemMetrics::used_disk_percent),
                             json::field("active_rtmp_sessions", &SystemMetrics::active_rtmp_sessions),
                         });
    return ops;
}

namespace {

// /proc files report a size of 0, so they are read to their end.
std::string read_proc_file(char const* path) {
    // A file that cannot be opened gives an empty text, and a read error part way keeps what came
    // before it. Callers get no error, only fewer lines to parse.
    std::string text;
    auto const file = FileDescriptor::open(path, O_RDONLY);
    if (!file) return text;
    char buffer[16 * 1024];
    for (;;) {
        ssize_t const count = ::read(file.get(), buffer, sizeof buffer);
        // A signal can interrupt the read before any byte arrives; trying again keeps the text
        // from being cut short.
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    return text;
}

// Passes each line without its newline, blank lines included. A last line without a newline is
// still visited, and "a\n" gives one visit, not two. Visitors cannot stop the walk, so those that
// want the first match must check for it themselves.
template <class Visit>
void for_each_line(std::string_view text, Visit visit) {
    while (!text.empty()) {
        auto const end = text.find('\n');
        visit(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// "key : value" lines of /proc/cpuinfo and /proc/meminfo.
std::pair<std::string_view, std::string_view> split_field(std::string_view line) {
    auto const colon = line.find(':');
    // A line without a colon becomes a key with an empty value. Otherwise the first colon splits,
    // so later ones stay in the value.
    if (colon == std::string_view::npos) return {trim(line), {}};
    return {trim(line.substr(0, colon)), trim(line.substr(colon + 1))};
}

// Reads the digits at the start and ignores what follows, so "16384 kB" gives 16384. Text without
// leading digits, or a number too large for 64 bits, gives nothing.
std::optional<std::uint64_t> leading_number(std::string_view text) {
    text = trim(text);
    std::uint64_t value = 0;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data()) return std::nullopt;
    return value;
}

// Mount points write blanks and a few other bytes as octal escapes ("\040").
std::string unescape_mount_field(std::string_view field) {
    std::string out;
    for (std::size_t at = 0; at < field.size(); ++at) {
        // A backslash counts as an escape only with three octal digits after it; otherwise it is
        // copied as it stands. For "\040" the sum is 0 * 64 + 4 * 8 + 0 = 32, a blank, and the
        // index then skips the three digits.
        if (field[at] == '\\' && at + 3 < field.size()) {
            auto const digits = field.substr(at + 1, 3);
            if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string_view::npos) {
                out += static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0'));
                at += 3;
                continue;
            }
        }
        out += field[at];
    }
    return out;
}

}  // namespace

std::string cpu_model_from_cpuinfo(std::string_view cpuinfo) {
    std::string model;
    for_each_line(cpuinfo, [&](std::string_view line) {
        auto const [key, value] = split_field(line);
        if (model.empty() && key == "model name" && !value.empty()) model = std::string(value);
    });
    return model.empty() ? std::string("Unknown CPU") : model;
}

std::optional<std::uint32_t> physical_cores_from_cpuinfo(std::string_view cpuinfo) {
    // Threads of one core repeat the same package and core numbers, so the set counts them once.
    // Four processors with the pairs (0,0), (0,1), (0,0), (0,1) give 2 cores, while core 0 of two
    // packages counts twice.
    std::set<std::pair<std::uint64_t, std::uint64_t>> cores;
    std::uint64_t package = 0;
    for_each_line(cpuinfo, [&](std::string_view line) {
        auto const [key, value] = split_field(line);
        // Each processor block starts again at package 0, so a block without a "physical id" does
        // not inherit the previous block's. The package must be read before the "core id" that
        // uses it.
        if (key == "processor") package = 0;
        if (key == "physical id") package = leading_number(value).value_or(0);
        if (key == "core id") {
            if (auto core = leading_number(value)) cores.insert({package, *core});
        }
    });
    if (cores.empty()) return std::nullopt;
    return static_cast<std::uint32_t>(cores.size());
}

MemoryFigures memory_from_meminfo(std::string_view meminfo) {
    MemoryFigures figures;
    for_each_line(meminfo, [&](std::string_view line) {
        auto const [key, value] = split_field(line);
        // The file counts in units of 1024 bytes, so 16384 becomes 16777216 bytes.
        if (key == "MemTotal") figures.total_bytes = leading_number(value).value_or(0) * 1024;
        if (key == "MemAvailable") figures.available_bytes = leading_number(value).value_or(0) * 1024;
    });
    return figures;
}

std::optional<CpuTimes> cpu_times_from_stat(std::string_view stat) {
    std::optional<CpuTimes> times;
    for_each_line(stat, [&](std::string_view line) {
        // The blank after "cpu" selects the line for the whole machine and passes over "cpu0",
        // "cpu1" and so on.
        if (times || !line.starts_with("cpu ")) return;
        line.remove_prefix(4);
        // user nice system idle iowait irq softirq steal (guest time is inside user)
        std::uint64_t fields[8] = {};
        std::size_t count = 0;
        while (count < 8) {
            line = trim(line);
            if (line.empty()) break;
            auto const [end, error] = std::from_chars(line.data(), line.data() + line.size(), fields[count]);
            if (error != std::errc()) break;
            line.remove_prefix(static_cast<std::size_t>(end - line.data()));
            ++count;
        }
        // The idle time is the fourth field, so a shorter line is useless. Later fields may be
        // missing and then count as 0.
        if (count < 4) return;
        CpuTimes parsed;
        for (std::size_t index = 0; index < count; ++index) parsed.total += fields[index];
        // Waiting for input or output counts as idle. The fields 100 0 50 800 50 0 0 0 give a
        // total of 1000, an idle time of 850 and a busy time of 150.
        std::uint64_t const idle = fields[3] + fields[4];
        parsed.busy = parsed.total - idle;
        times = parsed;
    });
    return times;
}

std::vector<std::string> disk_mount_points(std::string_view mounts) {
    std::vector<std::string> points;
    std::set<std::string, std::less<>> devices;
    for_each_line(mounts, [&](std::string_view line) {
        auto const device_end = line.find(' ');
        if (device_end == std::string_view::npos) return;
        auto const device = line.substr(0, device_end);
        auto rest = line.substr(device_end + 1);
        auto const point = rest.substr(0, rest.find(' '));
        // Only real block devices; loop devices are images (snaps, ISOs), not disks.
        if (!device.starts_with("/dev/") || device.starts_with("/dev/loop")) return;
        // A device mounted in several places is counted once, at its first mount point; otherwise
        // its size would be added again for each mount.
        if (!devices.insert(std::string(device)).second) return;
        points.push_back(unescape_mount_field(point));
    });
    return points;
}

float cpu_usage_between(CpuTimes const& earlier, CpuTimes const& later) {
    // Equal totals would divide by zero, and counters that went backwards would wrap round in the
    // unsigned subtraction. From 150 busy of 1000 to 200 busy of 1200, the result is 50 / 200, or
    // 25 percent.
    if (later.total <= earlier.total || later.busy < earlier.busy) return 0.0f;
    double const busy = static_cast<double>(later.busy - earlier.busy);
    double const total = static_cast<double>(later.total - earlier.total);
    return static_cast<float>(busy / total * 100.0);
}

float used_percent(std::uint64_t total, std::uint64_t available) {
    if (total == 0) return 0.0f;
    // More available than total counts as nothing used, since the subtraction would wrap round to
    // a huge number.
    std::uint64_t const used = available > total ? 0 : total - available;
    return static_cast<float>(static_cast<double>(used) / static_cast<double>(total) * 100.0);
}

MemoryFigures read_memory() { return memory_from_meminfo(read_proc_file("/proc/meminfo")); }

DiskFigures read_disks() {
    DiskFigures figures;
    for (auto const& point : disk_mount_points(read_proc_file("/proc/self/mounts"))) {
        struct statvfs status {};
        // A mount that cannot be queried is left out of both sums, so the percentage still
        // compares the same disks.
        if (::statvfs(point.c_str(), &status) != 0) continue;
        figures.total_bytes += static_cast<std::uint64_t>(status.f_blocks) * status.f_frsize;
        // f_bavail counts the blocks open to ordinary users, so space reserved for root shows as
        // used.
        figures.available_bytes += static_cast<std::uint64_t>(status.f_bavail) * status.f_frsize;
    }
    return figures;
}

CaptureSupport capture_support() {
    auto check = check_capture_support();
    return {check.supported, std::move(check.reason)};
}

SystemMetrics MetricsSampler::sample(std::uint64_t active_rtmp_sessions) {
    std::lock_guard lock(m_mutex);
    SystemMetrics metrics;
    auto const now = cpu_times_from_stat(read_proc_file("/proc/stat"));
    // The first call has nothing to compare with and leaves the CPU figure at its default. Later
    // calls give the load since the previous sample, whichever caller took it.
    if (m_previous && now) metrics.cpu_usage_percent = cpu_usage_between(*m_previous, *now);
    // After a failed read the older reading stays, and the next sample covers the longer span.
    if (now) m_previous = now;
    auto const memory = read_memory();
    metrics.used_ram_percent = used_percent(memory.total_bytes, memory.available_bytes);
    auto const disks = read_disks();
    metrics.used_disk_percent = used_percent(disks.total_bytes, disks.available_bytes);
    metrics.active_rtmp_sessions = active_rtmp_sessions;
    return metrics;
}

// The encoder comes as a function so that it is asked for only when the engine runs; asking may
// wait for the probe.
EngineFigures engine_figures(bool engine_runs, std::function<std::string()> const& chosen_encoder) {
    if (!engine_runs) return {false, std::string(NO_H264_ENCODER)};
    return {true, chosen_encoder()};
}

SystemInfo collect_system_info() {
    SystemInfo info;
    auto const cpuinfo = read_proc_file("/proc/cpuinfo");
    info.cpu_model = cpu_model_from_cpuinfo(cpuinfo);
    info.physical_cores = physical_cores_from_cpuinfo(cpuinfo);
    // Shifting by 20 bits divides by 1048576 and rounds down: 17179869184 bytes become 16384.
    info.total_ram_mb = read_memory().total_bytes >> 20;
    info.total_disk_mb = read_disks().total_bytes >> 20;
    auto const capture = capture_support();
    info.windows_graphics_capture_supported = capture.supported;
    info.windows_graphics_capture_reason = capture.reason;
    // The encoder was probed in the background since start-up; this waits only for what is
    // left of that probe.
    auto engine = engine_figures(locate_media_engine(), [] { return selected_h264_encoder(); });
    info.ffmpeg_available = engine.available;
    info.h264_encoder = std::move(engine.h264_encoder);
    return info;
}

}  // namespace qv
