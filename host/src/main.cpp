// Process entry of Orvella Drive.
#include "app/run_host.h"

int main() { orvella::app::runHost(); }
