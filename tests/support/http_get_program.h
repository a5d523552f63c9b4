#pragma once

#include "base/http_get.h"

namespace nimbrel::test {

// Points HttpGet at this build's helper program. Every test program that links the test
// helpers has it done before its tests run (http_get_program.cpp); a test that points it
// elsewhere calls it again.
inline void UseTheBuiltHttpGetProgram()
{
    SetHttpGetProgram({NIMBREL_HTTP_GET});
}

} // namespace nimbrel::test
