/* The WebKitGTK side of the page benchmarks: a bare WebKitGTK window of the host's size and
 * painting mode (software) that loads one address and prints the text the page posts to the
 * message handler "result". */
#include <stdio.h>
#include <stdlib.h>
#include <webkit2/webkit2.h>

static void on_result(WebKitUserContentManager *manager, WebKitJavascriptResult *result,
                      gpointer data) {
  (void)manager, (void)data;
  char *text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  printf("%s\n", text);
  fflush(stdout);
  exit(0);
}

static gboolean on_timeout(gpointer data) {
  (void)data;
  fprintf(stderr, "webkit-probe: no result in time\n");
  exit(1);
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  if (argc != 3) {
    fprintf(stderr, "usage: webkit-probe ADDRESS SECONDS\n");
    return 2;
  }
  WebKitUserContentManager *scripts = webkit_user_content_manager_new();
  g_signal_connect(scripts, "script-message-received::result", G_CALLBACK(on_result), NULL);
  webkit_user_content_manager_register_script_message_handler(scripts, "result");

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 620);
  GtkWidget *view = webkit_web_view_new_with_user_content_manager(scripts);
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  g_timeout_add_seconds((guint)atoi(argv[2]), on_timeout, NULL);
  gtk_main();
  return 1;
}
