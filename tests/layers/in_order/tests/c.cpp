#include "fit/chisqre.hpp"
