// The hourglass for the length of a scope.
#pragma once

namespace kestrup {

// Shows the wait cursor while it lives and puts back the cursor it found when it ends, also when
// the scope is left by an exception. Nests: each one restores what was current when it was made.
class TWaitCursor {
 public:
  TWaitCursor();
  ~TWaitCursor();
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace kestrup
