/*
 * Construction relies on the initial values in the member declarations.
 */
#include "working_state.h"

namespace kestrup {

WorkingState::WorkingState() = default;

}  // namespace kestrup
