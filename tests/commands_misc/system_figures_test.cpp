// System figures: the parsing rules on fixed texts, the percentages at their
// edges, and the answers' JSON shape on this machine.
#include "app/system_figures.hpp"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Four threads on two cores: the pairs of physical id and core id run 0/0, 0/1, 0/0, 0/1, so two
// of them are distinct. The tabs before the colons are part of what the parser must cope with.
constexpr std::string_view CPUINFO_TWO_CORES_FOUR_THREADS = R"(processor	: 0
model name	: Example CPU @ 3.00GHz
physical id	: 0
core id		: 0

processor	: 1
model name	: Example CPU @ 3.00GHz
physical id	: 0
core id		: 1

processor	: 2
model name	: Example CPU @ 3.00GHz
physical id	: 0
core id		: 0

processor	: 3
model name	: Example CPU @ 3.00GHz
physical id	: 0
core id		: 1
)";

TEST(Cpuinfo, reads_model_and_counts_physical_cores) {
    EXPECT_EQ(cpu_model_from_cpuinfo(CPUINFO_TWO_CORES_FOUR_THREADS), "Example CPU @ 3.00GHz");
    EXPECT_EQ(physical_cores_from_cpuinfo(CPUINFO_TWO_CORES_FOUR_THREADS), 2u);

    // Two packages with the same core ids are four cores.
    constexpr std::string_view two_packages =
        "processor : 0\nphysical id : 0\ncore id : 0\n\nprocessor : 1\nphysical id : 0\ncore id : 1\n\n"
        "processor : 2\nphysical id : 1\ncore id : 0\n\nprocessor : 3\nphysical id : 1\ncore id : 1\n";
    // The pairs are 0/0, 0/1, 1/0 and 1/1. Counting core ids alone would give 2, so the package id
    // has to be part of the key.
    EXPECT_EQ(physical_cores_from_cpuinfo(two_packages), 4u);
}

// Some processors list neither a model name nor core ids. The model then falls back to a fixed
// text.
TEST(Cpuinfo, without_model_or_core_ids) {
    constexpr std::string_view arm = "processor : 0\nBogoMIPS : 50.00\nCPU part : 0xd08\n";
    EXPECT_EQ(cpu_model_from_cpuinfo(arm), "Unknown CPU");
    // No value, rather than 0 or the number of threads, marks the count as unknown.
    EXPECT_EQ(physical_cores_from_cpuinfo(arm), std::nullopt);
    EXPECT_EQ(cpu_model_from_cpuinfo(""), "Unknown CPU");
}

// The text gives kB and the figures are bytes, hence the factor 1024. MemFree stands between the
// two wanted lines and must not be taken for MemAvailable. The products pass 32 bits, so the
// expected values are computed as unsigned long long.
TEST(Meminfo, reads_total_and_available_in_bytes) {
    auto const figures =
        memory_from_meminfo("MemTotal:       16384000 kB\nMemFree:  1000 kB\nMemAvailable:    8192000 kB\n");
    EXPECT_EQ(figures.total_bytes, 16384000ull * 1024);
    EXPECT_EQ(figures.available_bytes, 8192000ull * 1024);
}

// The first sample adds up to 1000 ticks. Its fourth and fifth numbers, idle 700 and I/O wait 100,
// are not work, which leaves 200 busy. The second adds up to 1800 with 400 busy. The cpu0 line
// must not be mixed into either sum.
TEST(ProcStat, reads_the_aggregate_line_and_measures_use_between_samples) {
    auto const earlier = cpu_times_from_stat("cpu  100 0 100 700 100 0 0 0 0 0\ncpu0 1 2 3 4\n");
    auto const later = cpu_times_from_stat("cpu  200 0 200 1300 100 0 0 0 0 0\ncpu0 1 2 3 4\n");
    ASSERT_TRUE(earlier && later);
    EXPECT_EQ(earlier->total, 1000u);
    EXPECT_EQ(earlier->busy, 200u);
    // 200 busy ticks out of 800.
    EXPECT_FLOAT_EQ(cpu_usage_between(*earlier, *later), 25.0f);
    // Two equal samples have no ticks between them; the answer is 0, not a division by zero.
    EXPECT_FLOAT_EQ(cpu_usage_between(*later, *later), 0.0f);
    // Text without the aggregate cpu line gives no sample at all.
    EXPECT_FALSE(cpu_times_from_stat("intr 1 2 3\n"));
}

// The second mount of /dev/sda1 is dropped and the first one kept. The proc and tmpfs lines name
// no device, and the loop device is left out although it lies under /dev. The mount table writes a
// space as a backslash and 040, which must be turned back into a space.
TEST(Mounts, keeps_each_block_device_once) {
    constexpr std::string_view mounts =
        "/dev/sda1 / ext4 rw 0 0\n"
        "proc /proc proc rw 0 0\n"
        "tmpfs /run tmpfs rw 0 0\n"
        "/dev/sda1 /srv/bind ext4 rw 0 0\n"
        "/dev/loop3 /snap/core squashfs ro 0 0\n"
        "/dev/sdb1 /media/usb\\040stick vfat rw 0 0\n";
    EXPECT_EQ(disk_mount_points(mounts), (std::vector<std::string>{"/", "/media/usb stick"}));
}

TEST(UsedPercent, edges) {
    struct Case {
        char const* name;
        std::uint64_t total, available;
        float percent;
    } const cases[] = {
        {"half used", 1000, 500, 50.0f}, {"nothing used", 1000, 1000, 0.0f},
        {"no space at all", 0, 0, 0.0f}, {"available above total counts as unused", 1000, 2000, 0.0f},
        {"all used", 1000, 0, 100.0f},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(used_percent(c.total, c.available), c.percent);
    }
}

TEST(MetricsSampler, first_sample_reports_no_processor_use) {
    MetricsSampler sampler;
    auto const first = sampler.sample(3);
    // Processor use is measured between two samples, and the first has none before it. The sampler
    // keeps the earlier one, so the same object has to take both.
    EXPECT_EQ(first.cpu_usage_percent, 0.0f);
    EXPECT_EQ(first.active_rtmp_sessions, 3u);
    EXPECT_GT(first.used_ram_percent, 0.0f);
    EXPECT_LE(first.used_ram_percent, 100.0f);

    auto const second = sampler.sample(0);
    // The second sample follows at once, when few or no ticks may have passed, so only the range
    // can be checked.
    EXPECT_GE(second.cpu_usage_percent, 0.0f);
    EXPECT_LE(second.cpu_usage_percent, 100.0f);

    Json const written = json::to_value(second);
    for (char const* key :
         {"cpu_usage_percent", "used_ram_percent", "used_disk_percent", "active_rtmp_sessions"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(written.contains(key));
    }
    EXPECT_EQ(written.size(), 4u);
}

TEST(SystemInfo, answers_every_key_with_figures_of_this_machine) {
    auto const info = collect_system_info();
    EXPECT_FALSE(info.cpu_model.empty());
    EXPECT_GT(info.total_ram_mb, 0u);
    // The probe's choice; Debian's engine lists hardware encoders that fail without their
    // hardware.
    EXPECT_TRUE(info.ffmpeg_available);
    // Holds on a machine whose engine runs and whose probe settles on this encoder, so the test
    // depends on its surroundings.
    EXPECT_EQ(info.h264_encoder, "libx264");

    Json const written = json::to_value(info);
    EXPECT_EQ(written.size(), 8u);
    // The count may be unknown, as the parser test without core ids shows, and is then written as
    // null instead of being left out.
    EXPECT_TRUE(written["physical_cores"].is_null() || written["physical_cores"].is_number_unsigned());
    EXPECT_TRUE(written["windows_graphics_capture_reason"].is_string());
}

// A missing engine says "unavailable" and is never probed for an encoder (a probe would only
// find the fallback and present it as a choice).
TEST(SystemInfo, names_the_encoder_only_when_the_engine_runs) {
    int probes = 0;
    // The counter is captured by reference, so calls through a copy of the probe are counted too.
    auto const probe = [&probes] {
        ++probes;
        return std::string("h264_vaapi");
    };
    auto const missing = engine_figures(false, probe);
    EXPECT_FALSE(missing.available);
    EXPECT_EQ(missing.h264_encoder, "unavailable");
    EXPECT_EQ(probes, 0);

    auto const running = engine_figures(true, probe);
    EXPECT_TRUE(running.available);
    // The encoder's name can only have come from the probe, which hands back a fixed text.
    EXPECT_EQ(running.h264_encoder, "h264_vaapi");
    EXPECT_EQ(probes, 1);
}

// Capture is supported only where a display offers what it needs; the sentence says why not.
TEST(CaptureSupport, says_unsupported_without_a_usable_display) {
    char const* saved = std::getenv("DISPLAY");
    // Copied because a later setenv may invalidate the text that getenv points to. After this line
    // the pointer serves only to tell whether the variable was set.
    std::string const restore = saved ? saved : "";
    struct Case {
        char const* display;
        char const* reason;
    };
    // Unset and empty must give the same sentence. The third case names a display number on which
    // no server is expected, so the variable is accepted and the connection itself fails.
    Case const cases[] = {
        {nullptr, "X11 connection: no X11 display is set (DISPLAY is empty)"},
        {"", "X11 connection: no X11 display is set (DISPLAY is empty)"},
        {":1957", "X11 connection: the connection failed"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.display ? c.display : "unset");
        if (c.display) {
            ::setenv("DISPLAY", c.display, 1);
        } else {
            ::unsetenv("DISPLAY");
        }
        auto const support = capture_support();
        // These checks are not fatal, so the loop always reaches the lines that restore the
        // variable.
        EXPECT_FALSE(support.supported);
        EXPECT_EQ(support.reason, c.reason);
    }
    // The environment belongs to the whole process, so later tests would see the last case. A
    // variable that was unset is unset again, not left empty.
    if (saved) {
        ::setenv("DISPLAY", restore.c_str(), 1);
    } else {
        ::unsetenv("DISPLAY");
    }
}

}  // namespace
}  // namespace qv
