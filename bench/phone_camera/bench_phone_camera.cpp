// Figures of the phone cameras' answering endpoint (printed, not asserted):
// - the time from handing over the offer to the answer, and to the first encoded VP8 frame,
//   over several fresh connections;
// - the time from stop() to the end of the pipeline's teardown;
// - the time from a frame leaving the phone's encoder to the same frame leaving the endpoint
//   (network, jitter buffer and depayloading; frames matched by their size), p50 and p95;
// - the processor time of this process (the endpoint alone: the offerer encodes in a child
//   process) while receiving 1280x720 at 30 frames per second, as a share of one core.
// Offer, answer and candidates cross between the two processes as lines on pipes.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopback_offerer.hpp"
#include "media_engine/phone_camera/phone_camera_answerer.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
constexpr int WIDTH = 1280;
constexpr int HEIGHT = 720;
constexpr int FRAMES_PER_SECOND = 30;
constexpr int BITS_PER_SECOND = 2'500'000;
// Moving colour bars with a little noise: a picture the encoder spends its target on.
constexpr char const* PICTURE = "pattern=smpte horizontal-speed=8";
constexpr int CONNECTIONS = 5;
constexpr auto LOAD_SECONDS = 10s;
constexpr auto WAIT_LIMIT = 30s;

// One line per message: "<kind> <m-line index> <text>", SDP line ends written as tabs.
std::string encode(char kind, std::uint32_t m_line_index, std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    std::replace(text.begin(), text.end(), '\n', '\t');
    return std::string(1, kind) + " " + std::to_string(m_line_index) + " " + text + "\n";
}

bool decode(std::string const& line, char& kind, std::uint32_t& m_line_index, std::string& text) {
    auto const first_space = line.find(' ');
    auto const second_space = line.find(' ', first_space + 1);
    if (first_space != 1 || second_space == std::string::npos) return false;
    kind = line[0];
    m_line_index = static_cast<std::uint32_t>(std::stoul(line.substr(2, second_space - 2)));
    text = line.substr(second_space + 1);
    std::string restored;
    for (char character : text) {
        if (character == '\t')
            restored += "\r\n";
        else
            restored += character;
    }
    text = restored;
    return true;
}

bool read_line(int fd, std::string& line) {
    line.clear();
    char character = 0;
    while (::read(fd, &character, 1) == 1) {
        if (character == '\n') return true;
        line += character;
    }
    return false;
}

void write_all(int fd, std::string const& text, std::mutex& mutex) {
    std::lock_guard lock(mutex);
    std::size_t written = 0;
    while (written < text.size()) {
        auto const result = ::write(fd, text.data() + written, text.size() - written);
        if (result <= 0) return;
        written += static_cast<std::size_t>(result);
    }
}

// The child: waits for its turn, then offers and sends until its input closes.
[[noreturn]] void run_offerer(int input, int output) {
    std::string line;
    if (!read_line(input, line)) ::_exit(0);
    std::mutex write_mutex;
    auto offerer = qv::testing::LoopbackOfferer::start(
        {.width = WIDTH,
         .height = HEIGHT,
         .frames_per_second = FRAMES_PER_SECOND,
         .bits_per_second = BITS_PER_SECOND,
         .picture = PICTURE},
        {.on_offer = [&](std::string sdp) { write_all(output, encode('O', 0, sdp), write_mutex); },
         .on_candidate =
             [&](std::uint32_t index, std::string candidate) {
                 write_all(output, encode('C', index, candidate), write_mutex);
             },
         .on_encoded_frame =
             [&](std::size_t bytes) {
                 auto const now =
                     std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch());
                 write_all(output,
                           encode('E', static_cast<std::uint32_t>(bytes), std::to_string(now.count())),
                           write_mutex);
             }});
    if (offerer == nullptr) ::_exit(1);
    while (read_line(input, line)) {
        char kind = 0;
        std::uint32_t index = 0;
        std::string text;
        if (!decode(line, kind, index, text)) continue;
        if (kind == 'A') offerer->set_answer(text);
        if (kind == 'C') offerer->add_candidate(index, text);
    }
    offerer.reset();
    ::_exit(0);
}

struct Child {
    pid_t pid = -1;
    int to_child = -1;
    int from_child = -1;
};

Child spawn_offerer() {
    int down[2];
    int up[2];
    if (::pipe(down) != 0 || ::pipe(up) != 0) return {};
    pid_t const pid = ::fork();
    if (pid == 0) {
        ::close(down[1]);
        ::close(up[0]);
        run_offerer(down[0], up[1]);
    }
    ::close(down[0]);
    ::close(up[1]);
    return {pid, down[1], up[0]};
}

double process_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Each delivered frame matched to the first encoded frame of its size not yet matched,
// looking a few frames ahead only, so that a dropped frame does not shift every match.
void print_transit(std::vector<std::pair<std::size_t, Clock::time_point>> const& encoded,
                   std::vector<std::pair<std::size_t, Clock::time_point>> const& delivered) {
    constexpr std::size_t LOOK_AHEAD = 8;
    std::vector<double> transit;
    std::size_t cursor = 0;
    for (auto const& [size, arrived] : delivered) {
        for (std::size_t index = cursor; index < encoded.size() && index < cursor + LOOK_AHEAD; ++index) {
            if (encoded[index].first == size && encoded[index].second <= arrived) {
                transit.push_back(milliseconds(arrived - encoded[index].second));
                cursor = index + 1;
                break;
            }
        }
    }
    if (transit.empty()) {
        std::puts("no delivered frame matched an encoded one");
        return;
    }
    std::sort(transit.begin(), transit.end());
    auto const at = [&](double share) {
        return transit[static_cast<std::size_t>(share * (transit.size() - 1))];
    };
    std::printf(
        "encoder to endpoint (network, jitter buffer, depayloading) over %zu of %zu frames: p50 %.1f ms, "
        "p95 %.1f ms, max %.1f ms\n",
        transit.size(), delivered.size(), at(0.5), at(0.95), transit.back());
}

struct Connection {
    std::mutex mutex;
    std::condition_variable changed;
    Clock::time_point answered;
    Clock::time_point first_frame;
    std::size_t frames = 0;
    std::size_t bytes = 0;
    std::string failure;
    // Sizes and times of frames as they left the encoder, and as they left the endpoint.
    bool recording = false;
    std::vector<std::pair<std::size_t, Clock::time_point>> encoded;
    std::vector<std::pair<std::size_t, Clock::time_point>> delivered;
};

// One connection: the child's offer, this process's answer; with measure_load it keeps receiving.
void measure(Child child, bool measure_load) {
    if (child.pid <= 0) {
        std::puts("the offerer process could not start");
        return;
    }
    std::mutex write_mutex;
    write_all(child.to_child, "go\n", write_mutex);
    auto connection = std::make_shared<Connection>();
    int const to_child = child.to_child;
    auto started = qv::phone_camera::PhoneCameraAnswerer::start(
        {.label = "bench", .local_addresses = {"127.0.0.1"}},
        {.on_answer =
             [&, connection](std::string sdp) {
                 {
                     std::lock_guard lock(connection->mutex);
                     connection->answered = Clock::now();
                 }
                 write_all(to_child, encode('A', 0, sdp), write_mutex);
             },
         .on_local_candidate =
             [&](qv::phone_camera::IceCandidate candidate) {
                 write_all(to_child, encode('C', candidate.sdp_m_line_index, candidate.candidate),
                           write_mutex);
             },
         .on_frame =
             [connection](qv::phone_camera::EncodedVideoFrame frame) {
                 std::lock_guard lock(connection->mutex);
                 connection->bytes += frame.data.size();
                 if (connection->recording)
                     connection->delivered.emplace_back(frame.data.size(), Clock::now());
                 if (connection->frames++ == 0) connection->first_frame = Clock::now();
                 connection->changed.notify_all();
             },
         .on_failure =
             [connection](qv::phone_camera::PhoneCameraFailure failure) {
                 std::lock_guard lock(connection->mutex);
                 connection->failure = failure.sentence + " (" + failure.detail + ")";
                 connection->changed.notify_all();
             }});
    if (!started.ok()) {
        std::printf("the endpoint did not start: %s\n", started.error().message.c_str());
        ::close(child.to_child);
        ::close(child.from_child);
        ::waitpid(child.pid, nullptr, 0);
        return;
    }
    auto answerer = std::move(started.value());
    Clock::time_point offered;
    std::thread reader([&] {
        std::string line;
        while (read_line(child.from_child, line)) {
            char kind = 0;
            std::uint32_t index = 0;
            std::string text;
            if (!decode(line, kind, index, text)) continue;
            if (kind == 'O') {
                offered = Clock::now();
                if (auto accepted = answerer->accept_offer(text); !accepted.ok()) {
                    std::printf("offer refused: %s\n", accepted.error().message.c_str());
                }
            }
            if (kind == 'C') (void)answerer->add_remote_candidate({text, "", index});
            if (kind == 'E') {
                Clock::time_point const left{std::chrono::nanoseconds(std::stoll(text))};
                std::lock_guard lock(connection->mutex);
                if (connection->recording) connection->encoded.emplace_back(index, left);
            }
        }
    });
    {
        std::unique_lock lock(connection->mutex);
        bool const arrived = connection->changed.wait_for(
            lock, WAIT_LIMIT, [&] { return connection->frames > 0 || !connection->failure.empty(); });
        if (!arrived || connection->frames == 0) {
            std::printf("no frame arrived: %s\n", connection->failure.c_str());
        } else {
            std::printf("offer to answer %.1f ms, offer to first encoded frame %.1f ms\n",
                        milliseconds(connection->answered - offered),
                        milliseconds(connection->first_frame - offered));
        }
    }
    if (measure_load) {
        double const cpu_before = process_seconds();
        std::size_t frames_before = 0;
        std::size_t bytes_before = 0;
        {
            std::lock_guard lock(connection->mutex);
            frames_before = connection->frames;
            bytes_before = connection->bytes;
            connection->recording = true;
        }
        auto const wall_before = Clock::now();
        std::this_thread::sleep_for(LOAD_SECONDS);
        double const cpu = process_seconds() - cpu_before;
        double const wall = std::chrono::duration<double>(Clock::now() - wall_before).count();
        std::lock_guard lock(connection->mutex);
        std::printf(
            "receiving %dx%d at %d fps: %.1f frames per second and %.2f Mbit/s delivered, processor %.1f %% "
            "of one "
            "core\n",
            WIDTH, HEIGHT, FRAMES_PER_SECOND, static_cast<double>(connection->frames - frames_before) / wall,
            static_cast<double>(connection->bytes - bytes_before) * 8 / wall / 1e6, 100.0 * cpu / wall);
        print_transit(connection->encoded, connection->delivered);
    }
    auto const stop_start = Clock::now();
    answerer->stop();
    auto const returned = Clock::now();
    bool const torn_down = answerer->wait_until_stopped(WAIT_LIMIT);
    std::printf("stop() returned in %.2f ms, teardown %s in %.1f ms\n", milliseconds(returned - stop_start),
                torn_down ? "finished" : "did NOT finish", milliseconds(Clock::now() - stop_start));
    answerer.reset();
    ::close(child.to_child);
    ::kill(child.pid, SIGTERM);
    reader.join();
    ::close(child.from_child);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
}

}  // namespace

int main() {
    // Every offerer forks before this process starts GStreamer, whose threads a child would
    // not inherit; each waits for its turn.
    std::vector<Child> children;
    for (int connection = 0; connection < CONNECTIONS; ++connection) children.push_back(spawn_offerer());
    // What the program does when the remote control is switched on, so the first phone
    // does not pay for it; "cold" runs (QV_BENCH_COLD=1) leave it to the first connection.
    if (std::getenv("QV_BENCH_COLD") == nullptr) {
        auto const started = Clock::now();
        qv::phone_camera::prepare_phone_cameras();
        std::printf("prepare_phone_cameras %.1f ms\n",
                    std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    }
    for (int connection = 0; connection < CONNECTIONS; ++connection) {
        measure(children[static_cast<std::size_t>(connection)], connection == CONNECTIONS - 1);
    }
    return 0;
}
