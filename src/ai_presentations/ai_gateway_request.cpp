// The gateway call of the AI presentation commands and the reading of its reply.
#include "ai_presentations/ai_gateway_request.hpp"

#include <algorithm>
#include <chrono>

#include "ai_presentations/ai_presentations_errors.hpp"
#include "base/http_client.hpp"
#include "scripture/unicode_text.hpp"
#include "store/ai_gateway.hpp"
#include "store/device_credentials.hpp"

namespace qv {

namespace errs = ai_presentations_errors;

// The local static is built on the first call, once even if several threads arrive together, and
// each AiJob destructor comes back to this same object.
AiJobRegistry& AiJobRegistry::instance() {
    static AiJobRegistry registry;
    return registry;
}

// Claims the id for one job at a time: a second start of a running id gets Busy and leaves the
// first job's entry untouched. The caller and the map share the signal, so a cancel arriving
// through the registry reaches the request that is watching it.
Result<std::shared_ptr<CancelSignal>> AiJobRegistry::start(std::string const& job_id,
                                                           std::string_view refusal) {
    std::lock_guard lock(m_mutex);
    // A new entry begins as a null pointer; it is filled before the lock is released, because
    // cancel() dereferences whatever it finds in the map.
    auto [entry, inserted] = m_jobs.try_emplace(job_id);
    if (!inserted) return Error::busy(std::string(refusal));
    entry->second = std::make_shared<CancelSignal>();
    if (auto early = std::find(m_cancelled_early.begin(), m_cancelled_early.end(), job_id);
        early != m_cancelled_early.end()) {
        // One kept cancel is used up by one start; left in the list, it would also stop a later
        // job that reuses the id. The signal is raised before the caller receives it, so
        // send_ai_request returns its cancelled sentence without sending.
        m_cancelled_early.erase(early);
        entry->second->cancel();
    }
    return entry->second;
}

// Called from the AiJob destructor. Moving the id from m_jobs to m_finished under one lock leaves
// no gap in which a late cancel would see neither and be stored as an early one.
void AiJobRegistry::finish(std::string const& job_id) {
    std::lock_guard lock(m_mutex);
    m_jobs.erase(job_id);
    // Dropping the oldest before adding keeps the list at 64 ids; a cancel for an id pushed out
    // this way is treated as early again.
    if (m_finished.size() >= MAX_EARLY_CANCELS) m_finished.pop_front();
    m_finished.push_back(job_id);
}

// False means only that no running job was signalled; the cancel may still have been kept for a
// job to come. Running jobs are looked up first, so an id that finished once and was started again
// can still be cancelled.
bool AiJobRegistry::cancel(std::string const& job_id) {
    std::shared_ptr<CancelSignal> signal;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_jobs.find(job_id);
        if (it == m_jobs.end()) {
            // With ids of at most 128 bytes and at most 64 entries, the kept ids hold no more than
            // 8,192 bytes of text, whatever callers send.
            if (job_id.empty() || job_id.size() > MAX_EARLY_CANCEL_ID_BYTES) return false;
            if (std::find(m_finished.begin(), m_finished.end(), job_id) != m_finished.end()) return false;
            if (m_cancelled_early.size() >= MAX_EARLY_CANCELS) m_cancelled_early.pop_front();
            m_cancelled_early.push_back(job_id);
            return false;
        }
        // The copied pointer keeps the signal alive if finish() erases the entry between the
        // unlock and the call to cancel(), which runs outside the registry's lock.
        signal = it->second;
    }
    signal->cancel();
    return true;
}

Result<AiJob> AiJob::start(std::string job_id, std::string_view refusal) {
    // A refusal returns here, before an AiJob exists, so the job already running under this id is
    // not finished by mistake. The registry keeps its own copy of the id as the map key, which
    // leaves job_id free to be moved afterwards.
    auto signal = TRY(AiJobRegistry::instance().start(job_id, refusal));
    return AiJob(std::move(job_id), std::move(signal));
}

Result<std::string> resolve_model_id(std::string_view requested) {
    std::string_view const trimmed = scripture::trim_white_space(requested);
    if (trimmed.empty()) return std::string(DEFAULT_AI_MODEL);
    // The limit counts bytes after trimming: 80 pass, 81 are refused. Inner blanks, "/" and every
    // byte of a non-ASCII character fail the loop below, so " a.b:1 " gives "a.b:1" while "a/b" is
    // refused.
    if (trimmed.size() > 80) return Error::invalid(std::string(errs::MODEL_INVALID));
    for (char c : trimmed) {
        bool const allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                             c == '-' || c == '.' || c == ':' || c == '_';
        if (!allowed) return Error::invalid(std::string(errs::MODEL_INVALID));
    }
    return std::string(trimmed);
}

namespace {

Json string_type() { return Json{{"type", "string"}}; }

Json string_list() { return Json{{"type", "array"}, {"items", string_type()}}; }

Json string_enum(std::initializer_list<char const*> values) {
    Json schema = string_type();
    schema["enum"] = Json::array();
    for (char const* value : values) schema["enum"].push_back(value);
    return schema;
}

// Wraps a schema in the named form that the body's text.format takes; the schema is moved in, as
// it can be a deep tree.
Json named_format(std::string_view name, Json schema) {
    return Json{{"type", "json_schema"}, {"name", name}, {"strict", true}, {"schema", std::move(schema)}};
}

Json message(std::string_view role, std::string_view text) {
    return Json{{"role", role}, {"content", Json::array({Json{{"type", "input_text"}, {"text", text}}})}};
}

}  // namespace

Json build_ai_output_schema() {
    // nlohmann/json turns a braced list into an object only when every element is a two-element
    // array starting with a string. The list of "text" and "style" holds plain strings, so it
    // stays an array, as "required" needs.
    Json emphasis{
        {"type", "object"},
        {"additionalProperties", false},
        {"required", {"text", "style"}},
        {"properties", {{"text", string_type()}, {"style", string_enum({"accent", "bold", "accent-bold"})}}}};
    // Every property is also listed as required, so a slide without a quote or bullets must carry
    // some value of the right type, such as an empty string or list. A new property belongs in
    // both lists.
    return Json{
        {"type", "object"},
        {"additionalProperties", false},
        {"required",
         {"kind", "title", "body", "bullets", "scriptureReferences", "quote", "attribution", "speakerNotes",
          "emphasis"}},
        {"properties",
         {
             {"kind",
              string_enum({"title", "point", "scripture", "quote", "application", "recap", "closing"})},
             {"title", string_type()},
             {"body", string_type()},
             {"bullets", string_list()},
             {"scriptureReferences", string_list()},
             {"quote", string_type()},
             {"attribution", string_type()},
             {"speakerNotes", string_type()},
             {"emphasis", Json{{"type", "array"}, {"items", std::move(emphasis)}}},
         }},
    };
}

// Planned slides reuse the slide edit's schema, so a change to it alters both kinds of answer.
Json deck_plan_schema() {
    return Json{{"type", "object"},
                {"additionalProperties", false},
                {"required", {"title", "objective", "slides"}},
                {"properties",
                 {{"title", string_type()},
                  {"objective", string_type()},
                  {"slides", Json{{"type", "array"}, {"items", build_ai_output_schema()}}}}}};
}

std::string build_ai_request_body(AiAnswer answer, std::string_view model, std::string_view system_prompt,
                                  std::string_view user_prompt) {
    // This one choice sets the format name, the schema and the token ceiling together. At 8,000
    // tokens, MAX_AI_REPLY_BYTES leaves about 262 bytes per token (2,097,152 / 8,000); raising the
    // ceiling narrows that room.
    bool const plan = answer == AiAnswer::DeckPlan;
    Json body{
        {"model", model},
        {"input", Json::array({message("system", system_prompt), message("user", user_prompt)})},
        {"text",
         {{"format", plan ? named_format("quorvane_deck_plan", deck_plan_schema())
                          : named_format("quorvane_slide_edit", build_ai_output_schema())}}},
        {"max_output_tokens", plan ? 8000 : 3000},
    };
    return json::write_compact(body);
}

Result<AiGatewayAccess> ai_gateway_access(std::filesystem::path const& data_dir) {
    // The token goes only to an https gateway or to this computer.
    auto url = ai_gateway_endpoint(LLM_RESPONSES_PATH);
    // The address is settled before the token is read, so when both would fail the caller hears
    // about the address.
    if (!url) return Error::invalid(errs::could_not_initialize(url.error().message));
    auto token = DeviceCredentials(data_dir).gateway_token();
    if (!token) return Error::invalid(errs::could_not_initialize(token.error().message));
    return AiGatewayAccess{.url = std::move(*url), .access_token = std::move(*token)};
}

Result<Json> send_ai_request(AiGatewayAccess const& access, std::string const& body, CancelSignal& signal,
                             std::string_view cancelled) {
    // No redirects are allowed, since following one could take the bearer token to an address that
    // ai_gateway_access never checked. Plain http is accepted for loopback only, to match a
    // gateway on this computer.
    HttpSessionOptions const options{
        .request_timeout = std::chrono::seconds{120},
        .max_body_bytes = MAX_AI_REPLY_BYTES,
        .allow_loopback_http = true,
        .max_redirects = 0,
    };
    HttpRequest const request{
        .url = access.url,
        .headers = {"Content-Type: application/json", "Authorization: Bearer " + access.access_token},
        .post_body = body,
    };
    // Cancelled while it waited for its worker: nothing is sent.
    if (signal.cancelled()) return Error::invalid(std::string(cancelled));
    // The same signal is handed to the transfer, so a cancel during the call comes back as
    // Kind::Cancelled and gives the same sentence as one before it.
    auto outcome = http_perform_cancellable(request, options, signal);
    using Kind = HttpCallOutcome::Kind;
    switch (outcome.kind) {
        case Kind::Cancelled:
            return Error::invalid(std::string(cancelled));
        case Kind::ClientFailed:
            return Error::internal(errs::could_not_initialize(outcome.message));
        case Kind::NoResponse:
            return Error::io(errs::request_failed(outcome.message));
        case Kind::BodyFailed:
            return Error::io(errs::could_not_read(outcome.too_large ? errs::REPLY_TOO_LARGE_REASON
                                                                    : std::string_view(outcome.message)));
        case Kind::Reply:
            break;
    }
    // The status is judged before the body is parsed as an answer, so an error page that is not
    // JSON is still reported with its status rather than as an unreadable response.
    if (outcome.reply.status < 200 || outcome.reply.status > 299)
        return Error::invalid(gateway_rejection_message(outcome.reply.status, outcome.reply.body));
    auto parsed = json::parse(outcome.reply.body);
    if (!parsed) return Error::invalid(std::string(errs::UNREADABLE_RESPONSE));
    return std::move(*parsed);
}

// A top-level "output_text" string wins, even an empty one. Otherwise the first matching content
// part is returned alone: parts "A" and "B" give "A". Elements of another shape are skipped, and
// each type is tested before get(), which throws on a mismatch.
std::optional<std::string> extract_output_text(Json const& reply) {
    if (!reply.is_object()) return std::nullopt;
    if (auto it = reply.find("output_text"); it != reply.end() && it->is_string())
        return it->get<std::string>();
    auto output = reply.find("output");
    if (output == reply.end() || !output->is_array()) return std::nullopt;
    for (auto const& element : *output) {
        if (!element.is_object()) continue;
        auto content = element.find("content");
        if (content == element.end() || !content->is_array()) continue;
        for (auto const& item : *content) {
            if (!item.is_object()) continue;
            auto type = item.find("type");
            auto text = item.find("text");
            if (type != item.end() && type->is_string() && type->get<std::string>() == "output_text" &&
                text != item.end() && text->is_string()) {
                return text->get<std::string>();
            }
        }
    }
    return std::nullopt;
}

// Takes the reason from either {"error": {"message": "..."}} or {"error": "..."}; any other body
// leaves a sentence with the status alone.
std::string gateway_rejection_message(long status, std::string_view body) {
    auto parsed = json::parse(body);
    if (!parsed) return errs::rejected(status);
    Json const& reply = *parsed;
    if (!reply.is_object()) return errs::rejected(status);
    std::optional<std::string> message;
    if (auto error = reply.find("error"); error != reply.end()) {
        if (error->is_object()) {
            if (auto inner = error->find("message"); inner != error->end() && inner->is_string())
                message = inner->get<std::string>();
        }
        if (!message && error->is_string()) message = error->get<std::string>();
    }
    // An overlong message is dropped whole, not cut: 500 bytes are shown, 501 give only the
    // status.
    if (!message || message->size() > 500) return errs::rejected(status);
    return errs::rejected(status, *message);
}

}  // namespace qv
