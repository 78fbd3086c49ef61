// A plain layer that reaches for the platform: the check must name both includes.
#include <sys/random.h>

#include <vector>

#include "page/page_server.h"
#include "shell/gtk/gobject_ref.h"
