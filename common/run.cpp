#include "common/run.hpp"

#include <cstdio>
#include <iostream>
#include <new>

namespace u3 {

int run_program(std::string_view program, const std::function<void()>& body) {
  auto report = [&](std::string_view text) {
    std::cout.flush();
    std::cerr << text << '\n';
    std::cerr.flush();
  };
  try {
    body();
    std::cout.flush();
    return 0;
  } catch (const Stop& s) {
    report("STOP " + s.message());
    return 0;
  } catch (const InputError& e) {
    report(std::string(program) + ": input error: " + e.what());
    return kStatusInputError;
  } catch (const FatalError& e) {
    report(e.what());
    return kStatusFatal;
  } catch (const std::bad_alloc&) {
    report("Out of memory");
    return kStatusFatal;
  }
}

}  // namespace u3
