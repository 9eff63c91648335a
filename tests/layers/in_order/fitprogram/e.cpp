#include "minuit/minuit.hpp"
#include "fit/chisqre.hpp"
#include "fitprogram/objective.hpp"
