// A plain layer that reaches for the platform: the check must name each of these includes.
#include <sys/random.h>
#include <windows.h>

#include <vector>

#include "page/page_server.h"
#include "shell/gtk/gobject_ref.h"
#include "shell/win32/com_ptr.h"
