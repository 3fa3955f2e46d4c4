// What the diagnostics page shows about the computer: its processor, memory and
// disks (system_info) and their load (system_metrics). Figures come from /proc
// and statvfs. MetricsSampler keeps the processor counters between two calls;
// it is safe to share between threads.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/record.hpp"

namespace qv {

struct SystemInfo {
    std::string cpu_model;
    std::optional<std::uint32_t> physical_cores;
    std::uint64_t total_ram_mb = 0;
    std::uint64_t total_disk_mb = 0;
    bool ffmpeg_available = false;
    std::string h264_encoder;
    bool windows_graphics_capture_supported = false;
    std::string windows_graphics_capture_reason;
};

struct SystemMetrics {
    float cpu_usage_percent = 0;
    float used_ram_percent = 0;
    float used_disk_percent = 0;
    std::uint64_t active_rtmp_sessions = 0;
};

json::TypeOps const& json_ops(json::Tag<SystemInfo>);
json::TypeOps const& json_ops(json::Tag<SystemMetrics>);

// Figures read from the system; the parsers take the files' text so tests can
// hand them fixtures.
struct MemoryFigures {
    std::uint64_t total_bytes = 0;
    std::uint64_t available_bytes = 0;
};
struct DiskFigures {
    std::uint64_t total_bytes = 0;
    std::uint64_t available_bytes = 0;
};
struct CpuTimes {
    std::uint64_t busy = 0;
    std::uint64_t total = 0;
};

// "model name" of the first processor, or "Unknown CPU".
std::string cpu_model_from_cpuinfo(std::string_view cpuinfo);
// Distinct (physical id, core id) pairs; none when the text lists no core ids.
std::optional<std::uint32_t> physical_cores_from_cpuinfo(std::string_view cpuinfo);
MemoryFigures memory_from_meminfo(std::string_view meminfo);
// The aggregate "cpu" line; idle and iowait count as idle.
std::optional<CpuTimes> cpu_times_from_stat(std::string_view stat);
// Device-backed mounts, each device counted once.
std::vector<std::string> disk_mount_points(std::string_view mounts);

// Use between two samples, in percent; 0 when no time passed.
float cpu_usage_between(CpuTimes const& earlier, CpuTimes const& later);
float used_percent(std::uint64_t total, std::uint64_t available);

MemoryFigures read_memory();
DiskFigures read_disks();

// The capture check for system_info: supported with its sentence, or why not.
struct CaptureSupport {
    bool supported = false;
    std::string reason;
};
CaptureSupport capture_support();

// Measures processor use between consecutive samples; the first answers 0.
class MetricsSampler {
public:
    SystemMetrics sample(std::uint64_t active_rtmp_sessions);

private:
    std::mutex m_mutex;
    std::optional<CpuTimes> m_previous;
};

// What system_info says of the encoder when the media engine does not run.
inline constexpr std::string_view NO_H264_ENCODER = "unavailable";

// The media-engine part of system_info: whether the engine runs and, only when it does, the
// encoder its probe chose; a missing engine is never probed.
struct EngineFigures {
    bool available = false;
    std::string h264_encoder;
};
EngineFigures engine_figures(bool engine_runs, std::function<std::string()> const& chosen_encoder);

SystemInfo collect_system_info();

}  // namespace qv
