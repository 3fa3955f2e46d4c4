// The layer the AI deck-plan and slide-edit commands share: the registry of running
// jobs with their cancellation signals, the model id rule, the request envelope with
// its schemas, the one gateway call, and the reading of its reply. Any thread.
#pragma once

#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/cancel_signal.hpp"
#include "base/result.hpp"
#include "json/json.hpp"

namespace qv {

inline constexpr std::string_view DEFAULT_AI_MODEL = "gpt-5.6-luna";
inline constexpr std::string_view LLM_RESPONSES_PATH = "/v1/llm/responses";
// The largest reply held: answers are at most 8,000 tokens, far below it.
inline constexpr std::size_t MAX_AI_REPLY_BYTES = std::size_t{2} << 20;

// Running AI jobs by the id their caller gave. The lock is held only to look up,
// insert or remove an id, never while a request is in flight.
class AiJobRegistry {
public:
    // The one registry of the process; deck plans and slide edits share it.
    static AiJobRegistry& instance();

    // The new job's signal, or `refusal` when the id is running already.
    Result<std::shared_ptr<CancelSignal>> start(std::string const& job_id, std::string_view refusal);
    // Removes the id; every way out of a started job calls it.
    void finish(std::string const& job_id);
    // Signals the job: true when one with that id is running. A cancel of an id not yet seen
    // (its job still waits for a worker) is kept, and that job starts cancelled.
    bool cancel(std::string const& job_id);

private:
    static constexpr std::size_t MAX_EARLY_CANCELS = 64;
    static constexpr std::size_t MAX_EARLY_CANCEL_ID_BYTES = 128;
    std::mutex m_mutex;
    std::unordered_map<std::string, std::shared_ptr<CancelSignal>> m_jobs;
    // Ids cancelled before their job started, oldest first; bounded, since an id may never start.
    std::deque<std::string> m_cancelled_early;
    // Ids whose job has ended, oldest first: a late cancel of one is not kept for a later start.
    std::deque<std::string> m_finished;
};

// A started job; finishes it when it goes out of scope, whatever the way out.
class AiJob {
public:
    static Result<AiJob> start(std::string job_id, std::string_view refusal);
    AiJob(AiJob&& other) noexcept : m_id(std::move(other.m_id)), m_signal(std::move(other.m_signal)) {
        other.m_signal.reset();
    }
    AiJob(AiJob const&) = delete;
    AiJob& operator=(AiJob const&) = delete;
    AiJob& operator=(AiJob&&) = delete;
    ~AiJob() {
        if (m_signal) AiJobRegistry::instance().finish(m_id);
    }
    CancelSignal& signal() { return *m_signal; }

private:
    AiJob(std::string id, std::shared_ptr<CancelSignal> signal)
        : m_id(std::move(id)), m_signal(std::move(signal)) {}
    std::string m_id;
    std::shared_ptr<CancelSignal> m_signal;
};

// The request's model id trimmed, the default when blank; refused unless it is 1 to 80
// bytes of A-Z, a-z, 0-9, "-", ".", ":" and "_".
Result<std::string> resolve_model_id(std::string_view requested);

// The schema of one planned slide (a new value each call), and the two named formats.
Json build_ai_output_schema();
Json deck_plan_schema();

enum class AiAnswer { DeckPlan, SlideEdit };

// The request body: the model, the system and user messages, the named strict schema
// and the token ceiling of the answer kind.
std::string build_ai_request_body(AiAnswer answer, std::string_view model, std::string_view system_prompt,
                                  std::string_view user_prompt);

// Where a request goes and the token it carries. Never logged or shown.
struct AiGatewayAccess {
    std::string url;
    std::string access_token;
};

// The responses endpoint and the device's token, or "Could not initialize Quorvane AI: "
// with the reason: no token on this device, or an address that would carry the token
// unencrypted to another machine. Checked before any job starts.
Result<AiGatewayAccess> ai_gateway_access(std::filesystem::path const& data_dir);

// Sends the body and gives the parsed reply, or the failure sentence of the stage
// that failed; `cancelled` is the caller's sentence for a signal before the body
// was complete.
Result<Json> send_ai_request(AiGatewayAccess const& access, std::string const& body, CancelSignal& signal,
                             std::string_view cancelled);

// The answer text of a reply, or none.
std::optional<std::string> extract_output_text(Json const& reply);

// The sentence of a refused request (a status outside 200 to 299).
std::string gateway_rejection_message(long status, std::string_view body);

}  // namespace qv
