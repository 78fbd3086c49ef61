// A backend may include the platform's headers: the check skips it.
#include <windows.h>
