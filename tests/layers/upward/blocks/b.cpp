#include "minuit/core/migrad.hpp"
