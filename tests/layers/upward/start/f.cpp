#include "minuit/records/command_reader.hpp"
#include "minuit/session/session.hpp"
