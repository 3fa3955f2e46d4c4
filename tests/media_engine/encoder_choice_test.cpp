/*
 * Checks how an H.264 encoder is picked for FFmpeg and which arguments it then gets. The probe
 * asks the engine for its encoder list, tries the listed candidates with a short test encode and
 * falls back to libx264; EncoderChoice runs that probe once and shares the answer between threads.
 * Most tests replace FFmpeg with a generated shell script that logs its calls, so the number of
 * log lines shows how much probing took place. The script's folder has to outlive the choice that
 * calls it, hence the engine is declared first.
 */
#include "media_engine/encoder_choice.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "../support/temp_folder.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::write_file;

TEST(EncoderArgs, give_each_encoder_its_options) {
    struct Case {
        char const* encoder;
        std::uint32_t gop;
        std::vector<std::string> expected;
    };
    // The GOP length reaches only the four hardware encoders: libopenh264 is given 48 and its
    // expected list has no -g. Names without a rule of their own, such as h264_nvenc2, get the
    // same preset as libx264.
    Case const cases[] = {
        {"h264_nvenc",
         60,
         {"-c:v", "h264_nvenc", "-preset", "p5", "-rc", "vbr", "-cq", "23", "-g", "60", "-pix_fmt",
          "yuv420p"}},
        {"h264_qsv",
         50,
         {"-c:v", "h264_qsv", "-preset", "veryfast", "-global_quality", "24", "-g", "50", "-pix_fmt",
          "yuv420p"}},
        {"h264_amf", 60, {"-c:v", "h264_amf", "-usage", "transcoding", "-g", "60", "-pix_fmt", "yuv420p"}},
        {"h264_mf", 60, {"-c:v", "h264_mf", "-g", "60", "-pix_fmt", "yuv420p"}},
        {"libx264", 60, {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"}},
        {"mpeg4", 60, {"-c:v", "mpeg4", "-preset", "veryfast", "-pix_fmt", "yuv420p"}},
        {"libopenh264", 48, {"-c:v", "libopenh264", "-b:v", "3M", "-pix_fmt", "yuv420p"}},
        // Compared exactly: a longer name is some other encoder.
        {"h264_nvenc2", 60, {"-c:v", "h264_nvenc2", "-preset", "veryfast", "-pix_fmt", "yuv420p"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.encoder);
        EXPECT_EQ(build_encoder_args(c.encoder, c.gop), c.expected);
    }
}

// A stand-in engine: lists `listing` for "-encoders", and for a test encode exits with the
// code given for the encoder after "-c:v" (1 for any not given). Every call is appended
// to calls.log, one line each.
struct StandInEngine {
    // Declared first because the initialisers of the two paths below read it.
    TempFolder folder;
    fs::path program = folder.path() / "ffmpeg";
    fs::path log = folder.path() / "calls.log";

    StandInEngine(std::string const& listing, std::vector<std::pair<std::string, int>> const& exits,
                  double listing_delay_s = 0) {
        std::ostringstream script;
        // `$2` is -encoders because the listing call is "-hide_banner -encoders". For other calls
        // the loop remembers the previous argument and so finds the word after -c:v. The listing
        // sits in single quotes in the script, so it must not contain one itself.
        script << "#!/bin/sh\n"
               << "echo \"$*\" >> '" << log.string() << "'\n"
               << "if [ \"$2\" = -encoders ]; then sleep " << listing_delay_s << "; printf '%s\\n' '"
               << listing << "'; exit 0; fi\n"
               << "encoder=''; previous=''\n"
               << "for argument in \"$@\"; do [ \"$previous\" = -c:v ] && encoder=$argument; "
                  "previous=$argument; done\n"
               << "case \"$encoder\" in\n";
        // One case arm for each pair, for example "h264_qsv) exit 187;;"; an encoder without an
        // arm falls through to the final exit 1.
        for (auto const& [name, code] : exits) script << "  " << name << ") exit " << code << ";;\n";
        script << "esac\nexit 1\n";
        write_file(program, script.str());
        ::chmod(program.c_str(), 0755);
    }

    std::vector<std::string> calls() const {
        std::ifstream in(log);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

TEST(EncoderProbe, chooses_the_first_listed_candidate_that_encodes) {
    struct Case {
        char const* name;
        std::string listing;
        std::vector<std::pair<std::string, int>> exits;
        std::string expected;
        std::size_t tests_run;
    };
    // `tests_run` leaves out the listing call. In the Debian case h264_nvenc and h264_qsv fail and
    // libx264 succeeds, which makes 3 tests, and mpeg4 is never tried. When every test fails, the
    // answer is libx264 even though it was not listed.
    Case const cases[] = {
        {"nothing listed: libx264 without a test", " V..... png  PNG image", {{"libx264", 0}}, "libx264", 0},
        {"the failing hardware encoder is skipped",
         " V....D h264_nvenc  NVIDIA\n V....D h264_mf  MediaFoundation",
         {{"h264_nvenc", 1}, {"h264_mf", 0}},
         "h264_mf",
         2},
        {"Debian's listing without the hardware",
         " V....D h264_nvenc\n V....D h264_qsv\n V....D libx264\n V....D mpeg4",
         {{"h264_nvenc", 1}, {"h264_qsv", 187}, {"libx264", 0}, {"mpeg4", 0}},
         "libx264",
         3},
        {"every test fails: libx264", " libopenh264 mpeg4", {{"libopenh264", 1}, {"mpeg4", 2}}, "libx264", 2},
        {"names are matched case by case", " H264_QSV LIBX264 mpeg4", {{"mpeg4", 0}}, "mpeg4", 1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        StandInEngine engine(c.listing, c.exits);
        EXPECT_EQ(probe_h264_encoder(engine.program), c.expected);
        auto const calls = engine.calls();
        // Must stop the test here: front() needs an element, and size() - 1 would wrap around on
        // an empty log.
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front(), "-hide_banner -encoders");
        EXPECT_EQ(calls.size() - 1, c.tests_run);
        if (calls.size() > 1) {
            // The prefix stops before the encoder's name, which differs from case to case.
            EXPECT_TRUE(calls[1].starts_with(
                "-y -hide_banner -loglevel error -f lavfi -i color=size=1920x1080:rate=30 -frames:v 1 -c:v "))
                << calls[1];
            EXPECT_TRUE(calls[1].ends_with(" -f null -"));
        }
    }
}

TEST(EncoderProbe, a_missing_engine_gives_libx264) {
    TempFolder folder;
    EXPECT_EQ(probe_h264_encoder(folder.path() / "no-such-ffmpeg"), "libx264");
}

TEST(EncoderChoice, eight_concurrent_first_callers_cause_one_probe) {
    // The 0.3 s listing keeps the first probe running while the other threads arrive, so they have
    // to wait for its answer instead of starting their own.
    StandInEngine engine(" h264_mf", {{"h264_mf", 0}}, 0.3);
    EncoderChoice choice([&] { return engine.program; });
    std::vector<std::string> answers(8);
    std::vector<std::thread> callers;
    for (auto& answer : answers) callers.emplace_back([&] { answer = choice.selected(); });
    for (auto& caller : callers) caller.join();
    for (auto const& answer : answers) EXPECT_EQ(answer, "h264_mf");
    EXPECT_EQ(engine.calls().size(), 2u);  // one listing, one test
    // A call after the probe has ended uses the stored answer, so the log does not grow.
    EXPECT_EQ(choice.selected(), "h264_mf");
    EXPECT_EQ(engine.calls().size(), 2u);
}

TEST(EncoderChoice, the_background_probe_answers_later_callers) {
    // The delay makes it likely that selected() is called in mid-probe; two log lines then mean
    // that it joined the running probe.
    StandInEngine engine(" libx264", {{"libx264", 0}}, 0.2);
    EncoderChoice choice([&] { return engine.program; });
    choice.start_in_background();
    EXPECT_EQ(choice.selected(), "libx264");
    EXPECT_EQ(engine.calls().size(), 2u);
}

// An object ended while its background probe still runs waits for the probe; the thread
// never uses it after it is gone.
TEST(EncoderChoice, ending_the_choice_waits_for_its_background_probe) {
    StandInEngine engine(" libx264", {{"libx264", 0}}, 0.2);
    {
        // The inner block ends the choice before the log is read. The test encode is logged only
        // after the 0.2 s listing, so without the wait in the destructor the log would hold at
        // most one line at that point.
        EncoderChoice choice([&] { return engine.program; });
        choice.start_in_background();
        choice.start_in_background();  // a second start runs no second probe
    }
    EXPECT_EQ(engine.calls().size(), 2u);  // one listing, one test
}

// Debian's ffmpeg 5.1 lists the NVIDIA and Intel encoders, which fail without their hardware.
TEST(EncoderProbe, debians_engine_gives_libx264) {
    if (!fs::exists("/usr/bin/ffmpeg")) GTEST_SKIP() << "no /usr/bin/ffmpeg";
    // The time is only printed, never compared, as it depends on the machine.
    auto const started = std::chrono::steady_clock::now();
    EXPECT_EQ(probe_h264_encoder("/usr/bin/ffmpeg"), "libx264");
    std::cout << "probe took "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                       started)
                     .count()
              << " ms\n";
}

}  // namespace
}  // namespace qv
