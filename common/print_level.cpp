/*
 * Defines the namespace-level integer graf, which starts at zero.
 */
#include "common/print_level.hpp"

namespace u3 {
int graf = 0;
}
