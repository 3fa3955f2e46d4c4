// Native dialogs without a loop of their own: each is shown, and its "response" signal gives
// the answer, so the main loop (and every window) keeps running while the operator decides.
// Every open dialog is listed in the shell's state, so the shell can close them all (at exit,
// or when a waiting caller gives up) and still answer each caller once.
#include <memory>
#include <string>
#include <vector>

#include "shell/shell_internal.hpp"

namespace qv::shell {
namespace {

namespace fs = std::filesystem;

// One open dialog: answers once, then lets its dialog go and leaves the list.
template <class T>
struct DialogJob {
    // Null until list_open fills it in together with the number. The finish method uses it
    // unchecked, so a job is listed before its signal is connected.
    ShellApp::Impl* impl = nullptr;
    std::uint64_t number = 0;
    GObject* dialog = nullptr;  // GtkFileChooserNative or GtkDialog
    std::function<void(Result<T>)> done;
    T cancelled{};

    // The one way out of a job, whether the operator answers or the shell closes the dialog.
    // Message dialogs are destroyed as widgets; the native file chooser is not a widget, so its
    // reference is dropped instead. The job deletes itself here, so nobody may touch it
    // afterwards.
    void finish(Result<T> answer, bool destroy_widget) {
        // Off the list first: a callback that closes all dialogs must not meet this one again.
        impl->open_dialogs.erase(number);
        // The job was connected as the handler's data, so this match finds it; no later response
        // can then reach freed memory.
        g_signal_handlers_disconnect_by_data(dialog, this);
        // Moved to a local because the member dies with the job. It is called last, when the
        // dialog and its entry are gone, so it may open or close other dialogs.
        auto callback = std::move(done);
        if (destroy_widget) {
            gtk_widget_destroy(GTK_WIDGET(dialog));
        } else {
            g_object_unref(dialog);
        }
        delete this;
        if (callback) callback(std::move(answer));
    }
};

// Enters the job under a fresh number and returns that number, which close_dialog takes. The close
// function must end in the job's finish, since that is what removes the entry.
template <class T>
DialogNumber list_open(ShellApp::Impl& impl, DialogJob<T>* job, std::function<void()> close) {
    job->impl = &impl;
    job->number = impl.next_dialog++;
    impl.open_dialogs.emplace(job->number, std::move(close));
    return job->number;
}

// Any response but accept leaves the list empty, so a cancelled choice arrives as a success
// without paths, not as an error.
void on_file_response(GtkNativeDialog* native, gint response, gpointer data) {
    auto* job = static_cast<DialogJob<std::vector<fs::path>>*>(data);
    std::vector<fs::path> picked;
    if (response == GTK_RESPONSE_ACCEPT) {
        GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(native));
        for (GSList* item = names; item; item = item->next) {
            picked.emplace_back(static_cast<char*>(item->data));
        }
        // The list and its strings belong to the caller; the paths hold copies by now.
        g_slist_free_full(names, g_free);
    }
    job->finish(std::move(picked), false);
}

}  // namespace

DialogNumber open_file_dialog(ShellApp::Impl& impl, FileDialogRequest const& request,
                              std::function<void(Result<std::vector<fs::path>>)> done) {
    // Without a main window the chooser is shown with no parent.
    ShellWindow* main = impl.find("main");
    // Save is tested first, so the directory flag counts only for an open request.
    GtkFileChooserAction const action = request.kind == FileDialogKind::Save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                        : request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                            : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        request.title.empty() ? nullptr : request.title.c_str(), main ? main->window : nullptr, action,
        request.kind == FileDialogKind::Save ? "_Save" : "_Open", "_Cancel");
    GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
    // GTK does not allow multiple selection in save mode.
    gtk_file_chooser_set_select_multiple(files, request.kind == FileDialogKind::Open && request.multiple);
    if (request.kind == FileDialogKind::Save) {
        gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
        if (!request.proposed_name.empty()) {
            gtk_file_chooser_set_current_name(files, request.proposed_name.c_str());
        }
    }
    for (auto const& wanted : request.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, wanted.name.c_str());
        for (auto const& extension : wanted.extensions) {
            // Extensions come without their dot: "txt" becomes "*.txt".
            gtk_file_filter_add_pattern(filter, ("*." + extension).c_str());
        }
        // The chooser takes over the new filter's floating reference, so no unref follows.
        gtk_file_chooser_add_filter(files, filter);
    }
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    auto* job = new DialogJob<std::vector<fs::path>>();
    job->dialog = G_OBJECT(chooser);
    job->done = std::move(done);
    // The raw job pointer stays valid as long as the entry exists, because finish erases the entry
    // before it deletes the job.
    auto const number = list_open(impl, job, [job] {
        gtk_native_dialog_hide(GTK_NATIVE_DIALOG(job->dialog));  // no response follows a hide
        job->finish(std::vector<fs::path>{}, false);
    });
    g_signal_connect(chooser, "response", G_CALLBACK(on_file_response), job);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    return number;
}

DialogNumber open_question_dialog(ShellApp::Impl& impl, GtkWindow* parent, std::string const& title,
                                  std::string const& message, std::function<void(Result<bool>)> done) {
    // The message is an argument of "%s" and not the format itself, so a percent sign in it is
    // shown as it is.
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                               GTK_BUTTONS_OK_CANCEL, "%s", message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    auto* job = new DialogJob<bool>();
    job->dialog = G_OBJECT(dialog);
    job->done = std::move(done);
    // Closed by the shell, the question counts as answered with no.
    auto const number = list_open(impl, job, [job] { job->finish(false, true); });
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog*, gint response, gpointer data) {
                         // Only OK is a yes; Cancel, Escape and closing the window all give false.
                         static_cast<DialogJob<bool>*>(data)->finish(response == GTK_RESPONSE_OK, true);
                     }),
                     job);
    gtk_widget_show(dialog);
    return number;
}

DialogNumber open_message_dialog(ShellApp::Impl& impl, GtkWindow* parent, std::string const& title,
                                 std::string const& message, std::function<void(Result<void>)> done) {
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK,
                                               "%s", message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    struct Shown {};
    auto* job = new DialogJob<Shown>();
    job->dialog = G_OBJECT(dialog);
    // DialogJob keeps a T by value, which void cannot be. The empty Shown travels in its place and
    // becomes a Result<void> here, with an error passed on.
    job->done = [done = std::move(done)](Result<Shown> shown) {
        done(shown ? Result<void>() : Result<void>(shown.error()));
    };
    auto const number = list_open(impl, job, [job] { job->finish(Shown{}, true); });
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog*, gint, gpointer data) {
                         static_cast<DialogJob<Shown>*>(data)->finish(Shown{}, true);
                     }),
                     job);
    gtk_widget_show(dialog);
    return number;
}

void close_dialog(ShellApp::Impl& impl, DialogNumber number) {
    auto const found = impl.open_dialogs.find(number);
    if (found == impl.open_dialogs.end()) return;  // answered already
    // A copy, because finish erases the entry and would otherwise destroy the function while it is
    // running.
    auto close = found->second;                    // the close takes its entry off the list
    close();
}

void close_all_dialogs(ShellApp::Impl& impl) {
    // Each close takes its own entry off the list.
    while (!impl.open_dialogs.empty()) {
        // Read afresh on each pass: the close erases this entry, and the caller's callback may
        // change the list too, so no iterator is kept.
        auto close = impl.open_dialogs.begin()->second;
        close();
    }
}

}  // namespace qv::shell
