#include "common/run.hpp"
#include "fit/chisqre.hpp"
