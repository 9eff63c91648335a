#include "minuit/minuit.hpp"
#include "blocks/block_solution.hpp"
#include "fit/objective.hpp"
#include <vector>
