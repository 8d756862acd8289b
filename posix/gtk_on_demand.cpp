// The message box of the shell on a Linux desktop: a GTK dialog, with GTK loaded only when a
// notice is shown, so that the many starts without a notice load nothing but the C library and
// the program runs where GTK is not installed. Without a desktop, the terminal box.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <gtk/gtk.h>

#include "cp1250.h"
#include "terminal_box.h"

namespace {

// GTK 3 by its run-time name; only its headers are used at build time, nothing is linked.
constexpr char GtkLibrary[] = "libgtk-3.so.0";
// The name under which the desktop and its accessibility tools know the program.
constexpr char ProgramName[] = "vevedozaduzud";

template <typename Function> Function Find(void* library, const char* name)
{
    return reinterpret_cast<Function>(dlsym(library, name));
}

// The part of GTK the dialog uses, resolved at run time.
struct Gtk {
    decltype(&g_set_prgname) setProgramName;
    decltype(&gtk_init_check) initCheck;
    decltype(&gtk_message_dialog_new) newMessageDialog;
    decltype(&gtk_window_set_title) setTitle;
    decltype(&gtk_window_set_position) setPosition;
    decltype(&gtk_dialog_run) run;
    decltype(&gtk_widget_destroy) destroy;
};

// Loads GTK and finds what the dialog needs; false if GTK is missing or incomplete.
bool LoadGtk(Gtk& gtk)
{
    void* const library = dlopen(GtkLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return false;
    // GLib's functions are found through GTK, which depends on it.
    gtk.setProgramName = Find<decltype(gtk.setProgramName)>(library, "g_set_prgname");
    gtk.initCheck = Find<decltype(gtk.initCheck)>(library, "gtk_init_check");
    gtk.newMessageDialog = Find<decltype(gtk.newMessageDialog)>(library, "gtk_message_dialog_new");
    gtk.setTitle = Find<decltype(gtk.setTitle)>(library, "gtk_window_set_title");
    gtk.setPosition = Find<decltype(gtk.setPosition)>(library, "gtk_window_set_position");
    gtk.run = Find<decltype(gtk.run)>(library, "gtk_dialog_run");
    gtk.destroy = Find<decltype(gtk.destroy)>(library, "gtk_widget_destroy");
    return gtk.setProgramName != nullptr && gtk.initCheck != nullptr &&
           gtk.newMessageDialog != nullptr && gtk.setTitle != nullptr &&
           gtk.setPosition != nullptr && gtk.run != nullptr && gtk.destroy != nullptr;
}

bool HasDisplay()
{
    return std::getenv("WAYLAND_DISPLAY") != nullptr || std::getenv("DISPLAY") != nullptr;
}

// Shows the UTF-8 texts in a modal dialog with one OK button and no icon, until OK, Enter,
// Escape or the window's close button ends it. False if no dialog could be shown.
bool ShowDialog(const char* text, const char* caption)
{
    Gtk gtk{};
    if (!HasDisplay() || !LoadGtk(gtk))
        return false;
    gtk.setProgramName(ProgramName);
    if (gtk.initCheck(nullptr, nullptr) == FALSE)
        return false;
    // The text as an argument of "%s", never as a format of its own.
    GtkWidget* const dialog = gtk.newMessageDialog(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER,
                                                   GTK_BUTTONS_OK, "%s", text);
    if (dialog == nullptr)
        return false;
    // Plain casts of the pointer: GTK's checked casts would call into GObject by name.
    auto* const window = reinterpret_cast<GtkWindow*>(dialog);
    gtk.setTitle(window, caption);
    gtk.setPosition(window, GTK_WIN_POS_CENTER);
    gtk.run(reinterpret_cast<GtkDialog*>(dialog));
    gtk.destroy(dialog);
    return true;
}

// A NUL-terminated UTF-8 copy of NUL-terminated Windows-1250 bytes, to be freed; or null.
char* Utf8Copy(const char* bytes)
{
    const std::size_t size = std::strlen(bytes);
    char* const copy = static_cast<char*>(std::malloc(Utf8Room(size)));
    if (copy != nullptr)
        Cp1250ToUtf8({bytes, size}, copy);
    return copy;
}

}  // namespace

// The dialog where there is a desktop and GTK; otherwise the terminal box. Returns IDOK once
// the notice was acknowledged, or 0 when neither could be shown.
int WINAPI MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT)
{
    const char* const body = text != nullptr ? text : "";
    const char* const title = caption != nullptr ? caption : "";
    char* const utf8Text = Utf8Copy(body);
    char* const utf8Caption = Utf8Copy(title);
    const bool shown =
        utf8Text != nullptr && utf8Caption != nullptr && ShowDialog(utf8Text, utf8Caption);
    std::free(utf8Text);
    std::free(utf8Caption);
    if (shown)
        return IDOK;
    return ShowTerminalBox(body, title) ? IDOK : 0;
}
