#include "fit/chisqre.hpp"
#include "minuit/minuit.hpp"
