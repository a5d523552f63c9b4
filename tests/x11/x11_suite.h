#pragma once

#include "tests/support/x_session.h"

#include <QString>

namespace nimbrel::test {

// The private display all the tests of this program share, started by its main.
extern XSession* session;

// A bus of the tests' own that this process and what it starts take for the system bus, so
// that no test meets (or talks to) the machine's services. Started by main before anything
// connects to a system bus; the address, empty when it did not start.
QString StartPrivateSystemBus();
void StopPrivateSystemBus();

} // namespace nimbrel::test
