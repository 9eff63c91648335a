// What a command answers: the codes the executor returns to the driver.
#pragma once

namespace minuit {

enum CommandCode {
  kExecuted = 0,
  kBlank = 1,
  kUnreadable = 2,
  kUnknown = 3,      // unknown command or invalid argument
  kAbnormal = 4,     // no convergence, call limit, …
  kParameters = 5,
  kSetInput = 6,
  kSetTitle = 7,
  kSetCovariance = 8,
  kEnd = 10,
  kExit = 11,
  kReturn = 12,
};

}  // namespace minuit
