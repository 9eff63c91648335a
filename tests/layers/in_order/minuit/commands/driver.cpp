#include "minuit/commands/executor.hpp"
