#include "app/app_state.h"

namespace nimbrel {

AppState& App()
{
    static AppState state;
    return state;
}

} // namespace nimbrel
