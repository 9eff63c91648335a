// The print level of a program and the one place where trace lines and
// listings meet it.
#pragma once

#include <iostream>

#include "common/freeform.hpp"

namespace u3 {

// Print level `graf`: print level p means graf >= p. u3fit reads it from its
// configuration on every evaluation; the model programs set it to 0.
extern int graf;

// Prints the items as one free-form line on standard output when graf >= level.
template <class... Items>
void trace(int level, const Items&... items) {
  if (graf >= level) write_free(std::cout, items...);
}

}  // namespace u3
