/*
 * Asks the AI gateway which transcription provider to use and turns its JSON reply into a provider
 * kind. A step of the request that fails ends it with an error of kind Io, while a reply that is
 * not JSON or names no provider gives kind Invalid from the parsing half, which can also be called
 * by itself on a body.
 */
#include "assistant/session/transcription_settings.hpp"

#include "assistant/session/ai_session_errors.hpp"
#include "base/ascii_text.hpp"
#include "base/http_client.hpp"
#include "json/json.hpp"
#include "scripture/unicode_text.hpp"
#include "store/ai_gateway.hpp"

namespace qv::assistant {

Result<TranscriptionProviderKind> request_transcription_provider(std::string_view access_token) {
    auto url = ai_gateway_endpoint("/v1/asr/config");
    if (!url) return Error::io(session_errors::settings_not_loaded(url.error().message));
    auto authorization = bearer_authorization(access_token);
    if (!authorization) return Error::io(session_errors::settings_not_loaded(authorization.error().message));
    auto session = HttpSession::create({.connect_timeout = SETTINGS_CONNECT_LIMIT,
                                        .request_timeout = SETTINGS_REQUEST_LIMIT,
                                        .max_body_bytes = MAX_SETTINGS_REPLY_BYTES,
                                        .allow_loopback_http = true});
    if (!session) return Error::io(session_errors::settings_not_loaded(session.error().message));
    auto reply = (*session)->perform({.url = *url, .headers = {"Authorization: " + *authorization}});
    if (!reply) return Error::io(session_errors::settings_not_loaded(reply.error().message));
    if (reply->status < 200 || reply->status > 299)
        return Error::io(session_errors::settings_unavailable(reply->status));
    return provider_of_settings_reply(reply->body);
}

Result<TranscriptionProviderKind> provider_of_settings_reply(std::string_view body) {
    auto parsed = json::parse(body, {.max_bytes = MAX_SETTINGS_REPLY_BYTES});
    if (!parsed) return Error::invalid(session_errors::settings_invalid(parsed.error().message));
    // Stays empty for a reply that is no object, lacks the key, holds something other than text
    // there or holds blank text, so the four cases share the error below.
    std::string name;
    if (parsed->is_object()) {
        auto found = parsed->find("provider");
        if (found != parsed->end() && found->is_string())
            name = ascii_lower(scripture::trim_white_space(found->get_ref<std::string const&>()));
    }
    if (name.empty()) return Error::invalid(std::string(session_errors::NO_PROVIDER));
    // Whether the name is a known one is decided here; " DeepGram " arrives as "deepgram".
    return parse_transcription_provider(name);
}

}  // namespace qv::assistant
