// The bridge: a page's message in, its answer out, and the core's events pushed into every
// page. Messages come from the "bridge" script-message handler of each window; the answer is
// given through WebKit's reply object, on the main thread, exactly once.
#include <cstdio>
#include <memory>
#include <string>

#include "events/app_log.hpp"
#include "shell/capabilities.hpp"
#include "shell/command_permissions.hpp"
#include "shell/main_thread.hpp"
#include "shell/shell_commands.hpp"
#include "shell/shell_internal.hpp"

namespace qv::shell {
namespace {

std::string text_of(JSCValue* value) {
    char* text = jsc_value_to_string(value);
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

// One pending answer to a page's call. Answered at most once, on the main thread.
class BridgeReply {
public:
    BridgeReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : m_reply(webkit_script_message_reply_ref(reply)), m_context(JSC_CONTEXT(g_object_ref(context))) {}
    BridgeReply(BridgeReply const&) = delete;
    BridgeReply& operator=(BridgeReply const&) = delete;
    ~BridgeReply() {
        // The last holder may be a worker thread; WebKit objects are let go on the main thread.
        post_to_main([reply = m_reply, context = m_context] {
            if (reply) {
                webkit_script_message_reply_return_error_message(
                    reply, "The command was dropped before it answered.");
                webkit_script_message_reply_unref(reply);
            }
            g_object_unref(context);
        });
    }

    // Shell commands answer a generic value; it is written as compact text.
    void answer(Result<Json> const& result) {
        answer_text(result.ok() ? Result<qv::Reply>(qv::Reply::of(result.value()))
                                : Result<qv::Reply>(result.error()));
    }

    // The core's answers arrive as text already written from their records.
    void answer_text(Result<qv::Reply> const& result) {
        if (!m_reply) {
            return;
        }
        if (result.ok()) {
            auto const& text = result.value().text();
            JSCValue* value = jsc_value_new_string(m_context, text.c_str());
            webkit_script_message_reply_return_value(m_reply, value);
            g_object_unref(value);
        } else {
            webkit_script_message_reply_return_error_message(m_reply, result.error().message.c_str());
        }
        webkit_script_message_reply_unref(m_reply);
        m_reply = nullptr;
    }

private:
    WebKitScriptMessageReply* m_reply;
    JSCContext* m_context;
};

using Reply = std::shared_ptr<BridgeReply>;

// The core's answer to a page's command, given on the main thread.
void answer_from_core(Reply const& reply, Result<qv::Reply> const& result) { reply->answer_text(result); }

std::string delivery_script(std::string_view name, std::string const& payload_text, EventOrigin origin) {
    std::string const name_text = json::write_compact(Json(std::string(name)));
    // The sender's label, written as a JSON text like the name: a page may compare it, never run it.
    std::string const origin_text =
        origin.from_core ? "'core'" : json::write_compact(Json(std::string(origin.window_label)));
    return "(function(n,p,o){var "
           "l=window.__qvEventLog;if(l){l.push({name:n,payload:p,origin:o});if(l.length>500)l.shift();}"
           "if(typeof window.__qvDeliverEvent==='function')window.__qvDeliverEvent(n,p,o);})(" +
           name_text + "," + payload_text + "," + origin_text + ");";
}

void answer_ready(ShellWindow& window, Reply const& reply) {
    if (!window.ever_ready) {
        // Start-up timing for whoever reads the program's standard error.
        window.ever_ready = true;
        auto const elapsed = std::chrono::steady_clock::now() - window.impl->created;
        std::fprintf(
            stderr, "quorvane: window '%s' ready %lld ms after start\n", window.label.c_str(),
            static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
    }
    for (auto const& script : window.events.mark_ready()) {
        send_script(window, *script);
    }
    reply->answer(Json{{"label", window.label}});
    if (window.label == "main") {
        auto jobs = std::move(window.impl->console_listens_jobs);
        window.impl->console_listens_jobs.clear();
        for (auto& job : jobs) job();
    }
}

Result<Json> run_test_hook(ShellApp::Impl& impl, Json const& args) {
    auto const place = TRY(read_shell_args<PlaceWindowArgs>(TEST_PLACE_WINDOW, args));
    TRY(impl.owner->place_window_on_monitor(place.label, place.monitor, Placement::Fullscreen));
    TRY(impl.owner->show_window(place.label));
    return Json(nullptr);
}

// A shell command runs after the message handler has returned (a dialog must not start
// inside it), and answers when it is done: at once, after the operator, or after the disk.
void run_shell_command(ShellWindow& window, std::string const& command, Json args, Reply reply) {
    if (!window_may_call(window.label, command)) {
        reply->answer(Error::invalid("The window '" + window.label + "' may not use " + command + "."));
        return;
    }
    auto const* entry = find_shell_command(command);
    if (!entry) {
        reply->answer(Error::not_found("The shell has no command " + command + "."));
        return;
    }
    ShellApp::Impl* impl = window.impl;
    std::weak_ptr<bool> alive = impl->alive;
    post_to_main(
        [impl, alive, handler = entry->handler, label = window.label, args = std::move(args), reply] {
            if (alive.expired()) return;
            handler(ShellCall{*impl, label, args, [reply](Result<Json> result) { reply->answer(result); }});
        });
}

void handle_call(ShellWindow& window, std::string const& command, std::string const& args_text, Reply reply) {
    if (args_text.size() > max_argument_bytes(command)) {
        reply->answer(Error::invalid(command_errors::arguments_too_large(command, args_text.size())));
        return;
    }
    if (command == "__ready") {
        answer_ready(window, reply);
        return;
    }
    // A key given twice is an error, as in every stored file, not "the last one wins".
    auto args = json::parse(args_text, {.repeated_keys = json::RepeatedKeys::Refused});
    if (!args) {
        reply->answer(Error::invalid(args.error().message));
        return;
    }
    ShellApp::Impl& impl = *window.impl;
    if (is_test_hook(command, impl.options.automation)) {
        reply->answer(run_test_hook(impl, *args));
        return;
    }
    if (is_shell_command(command)) {
        run_shell_command(window, command, std::move(*args), std::move(reply));
        return;
    }
    if (!window_may_run(window.label, command)) {
        reply->answer(Error::invalid(command_refused(window.label, command)));
        return;
    }
    if (!impl.dispatch) {
        reply->answer(Error::busy("Quorvane is still starting; try again in a moment."));
        return;
    }
    std::weak_ptr<bool> alive = impl.alive;
    impl.dispatch(command, std::move(*args), window.label, [reply, alive](Result<qv::Reply> result) mutable {
        // Answers are given on the main thread, where the reply object lives.
        post_to_main([reply = std::move(reply), result = std::move(result), alive] {
            if (!alive.expired()) answer_from_core(reply, result);
        });
    });
}

bool is_our_page(WebKitWebView* view) {
    char const* uri = webkit_web_view_get_uri(view);
    return uri && std::string_view(uri).starts_with(APP_ORIGIN);
}

gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
    auto* window = static_cast<ShellWindow*>(data);
    auto answer = std::make_shared<BridgeReply>(reply, jsc_value_get_context(value));
    if (!is_our_page(window->view)) {
        answer->answer(Error::invalid("This page may not call Quorvane commands."));
        return TRUE;
    }
    if (!jsc_value_is_object(value)) {
        answer->answer(Error::invalid("The bridge message is not an object."));
        return TRUE;
    }
    JSCValue* command_value = jsc_value_object_get_property(value, "cmd");
    JSCValue* args_value = jsc_value_object_get_property(value, "args");
    std::string command = jsc_value_is_string(command_value) ? text_of(command_value) : "";
    std::string args_text;
    if (jsc_value_is_string(args_value)) {
        args_text = text_of(args_value);
    } else if (jsc_value_is_undefined(args_value) || jsc_value_is_null(args_value)) {
        args_text = "{}";
    } else {
        char* json_text = jsc_value_to_json(args_value, 0);
        args_text = json_text ? json_text : "{}";
        g_free(json_text);
    }
    g_object_unref(command_value);
    g_object_unref(args_value);
    if (command.empty()) {
        answer->answer(Error::invalid("The bridge message names no command."));
        return TRUE;
    }
    handle_call(*window, command, args_text, std::move(answer));
    return TRUE;
}

}  // namespace

void connect_bridge(ShellWindow& window, WebKitUserContentManager* content) {
    g_signal_connect(content, "script-message-with-reply-received::bridge", G_CALLBACK(on_bridge_message),
                     &window);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "bridge", nullptr);
}

std::string boot_script(std::string_view label, bool automation) {
    std::string script = "Object.defineProperty(window,'__shell',{value:Object.freeze({label:" +
                         json::write_compact(Json(std::string(label))) + "}),enumerable:true});";
    if (automation) {
        // The end-to-end tests read which events reached a page, whatever the front end does.
        script += "window.__qvEventLog=[];";
    }
    return script;
}

void forward_event(ShellApp::Impl& impl, std::string_view name, std::string const& payload,
                   EventOrigin origin) {
    auto script = std::make_shared<std::string const>(delivery_script(name, payload, origin));
    for (auto const& window : impl.windows) {
        if (window->events.offer(script)) {
            send_script(*window, *script);
        }
    }
}

}  // namespace qv::shell
