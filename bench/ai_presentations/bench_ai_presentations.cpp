// Figures for the AI deck plans: the local work on a 20-slide answer with 60 Scripture
// references (strict read, checks, emphasis filter, look-ups in the real KJV), the
// building of a request body with its schema, and the time from a cancel to the end
// of a gateway call, while it waits for the head and while a body trickles in.
#include <benchmark/benchmark.h>

#include <future>

#include "../../tests/ai_presentations/ai_fixtures.hpp"
#include "../../tests/theme/fake_hub.hpp"
#include "ai_presentations/ai_gateway_request.hpp"
#include "base/http_client.hpp"
#include "commands/ai_presentations/ai_presentations_commands.hpp"

namespace qv {
namespace {

using namespace std::chrono_literals;

std::string twenty_slide_answer() {
    char const* const references[] = {"John 3:16-17",  "Romans 8:28",    "Psalm 23",
                                      "Genesis 1:1-5", "Matthew 5:3-12", "Isaiah 40:31"};
    Json plan = testing::plan_of(20);
    for (std::size_t i = 1; i < 20; ++i) {
        Json& slide = plan["slides"][i];
        slide["kind"] = "scripture";
        slide["body"] = "Grace meets us in every season of life";
        slide["emphasis"] = {{{"text", "grace"}, {"style", "bold"}},
                             {{"text", "every season"}, {"style", "accent"}}};
        slide["scriptureReferences"] = Json::array();
        for (std::size_t k = 0; k < 3; ++k) slide["scriptureReferences"].push_back(references[(i + k) % 6]);
    }
    plan["slides"][0]["scriptureReferences"] = Json::array();
    return plan.dump();
}

void BM_deck_plan_local_work(benchmark::State& state) {
    auto bible = testing::real_bible();
    if (!bible) {
        state.SkipWithError("the real Bibles are missing");
        return;
    }
    std::string const answer = twenty_slide_answer();
    AiPresentationRequest request{.job_id = "bench",
                                  .topic = "Grace",
                                  .slide_count = 20,
                                  .bible_version = "KJV",
                                  .include_speaker_notes = true,
                                  .highlight_key_points = true};
    for (auto _ : state) {
        auto plan = check_deck_plan_answer(answer, request, *bible);
        if (!plan) state.SkipWithError(plan.error().message.c_str());
        benchmark::DoNotOptimize(plan);
    }
}
BENCHMARK(BM_deck_plan_local_work)->Unit(benchmark::kMillisecond);

void BM_request_body(benchmark::State& state) {
    AiPresentationRequest request{.job_id = "bench",
                                  .topic = "Grace in hard times",
                                  .notes = std::string(4000, 'n'),
                                  .slide_count = 8,
                                  .bible_version = "KJV"};
    for (auto _ : state) {
        benchmark::DoNotOptimize(build_ai_request_body(
            AiAnswer::DeckPlan, DEFAULT_AI_MODEL, deck_plan_system_prompt(), deck_plan_user_prompt(request)));
    }
}
BENCHMARK(BM_request_body)->Unit(benchmark::kMicrosecond);

// Time from the cancel to the call's end; arg 0 waits for a delayed head, 1 reads a
// trickling body.
void BM_cancel_to_end(benchmark::State& state) {
    testing::FakeHub hub;
    bool const trickle = state.range(0) == 1;
    hub.route("/r", trickle ? testing::HubRoute{.body = std::string(4096, 'x'), .block = 16, .pause = 50ms}
                            : testing::HubRoute{.body = "{}", .head_delay = 10s});
    HttpSessionOptions const options{.request_timeout = 120s, .allow_loopback_http = true};
    int sent = 0;
    for (auto _ : state) {
        CancelSignal signal;
        auto call = std::async(std::launch::async, [&] {
            return http_perform_cancellable({.url = hub.url() + "/r", .post_body = "{}"}, options, signal);
        });
        ++sent;
        while (hub.requests("/r") < sent) std::this_thread::sleep_for(1ms);
        if (trickle) std::this_thread::sleep_for(120ms);  // let the body start
        auto const start = std::chrono::steady_clock::now();
        signal.cancel();
        auto outcome = call.get();
        auto const took = std::chrono::steady_clock::now() - start;
        if (outcome.kind != HttpCallOutcome::Kind::Cancelled)
            state.SkipWithError("the call was not cancelled");
        state.SetIterationTime(std::chrono::duration<double>(took).count());
    }
}
BENCHMARK(BM_cancel_to_end)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
