// The SDK includes <EventToken.h>, which MinGW-w64 ships in lower case.
#pragma once
#include <eventtoken.h>
