#include "fit/fit_records.hpp"

namespace u3 {

int minuit_iflag = 0;
int number_data = 0;

}  // namespace u3
