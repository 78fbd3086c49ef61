/* The floor of the start-up benchmark: a bare WebKitGTK window showing a one-line page from
 * memory. It ends as soon as that page has painted, with the same probe as the host's. */
#include <unistd.h>
#include <webkit2/webkit2.h>

static const char kProbe[] =
    "addEventListener('DOMContentLoaded', () => requestAnimationFrame(() =>"
    " requestAnimationFrame(() => webkit.messageHandlers.painted.postMessage(0))));";

static void on_painted(WebKitUserContentManager *manager, WebKitJavascriptResult *result,
                       gpointer data) {
  (void)manager, (void)result, (void)data;
  _exit(0);
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  WebKitUserContentManager *scripts = webkit_user_content_manager_new();
  WebKitUserScript *probe = webkit_user_script_new(kProbe, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                   NULL, NULL);
  webkit_user_content_manager_add_script(scripts, probe);
  webkit_user_script_unref(probe);
  g_signal_connect(scripts, "script-message-received::painted", G_CALLBACK(on_painted), NULL);
  webkit_user_content_manager_register_script_message_handler(scripts, "painted");

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 620);
  GtkWidget *view = webkit_web_view_new_with_user_content_manager(scripts);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<p>Orvella Drive</p>", NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 1;
}
