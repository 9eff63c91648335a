#include "blocks/block_solution.hpp"
#include "fit/chisqre.hpp"
#include <vector>
