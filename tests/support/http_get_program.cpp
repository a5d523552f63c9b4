#include "tests/support/http_get_program.h"

namespace {
// Before main, so that no test program can forget it.
const bool helperSet = (nimbrel::test::UseTheBuiltHttpGetProgram(), true);
} // namespace
