#include "common/run.hpp"

#include <iostream>
#include <new>

#include "common/files.hpp"

namespace u3 {

namespace {

// How a piece of a run ended: the report for the error stream ("" when
// none) and the status.
struct Ending {
  std::string report;
  int status = 0;
};

Ending run_piece(std::string_view program, const std::function<void()>& piece) {
  const std::string name(program);
  try {
    piece();
    return {};
  } catch (const Stop& s) {
    return {"STOP " + s.message(), 0};
  } catch (const InputError& e) {
    return {name + ": input error: " + e.what(), kStatusInputError};
  } catch (const OutputError& e) {
    return {name + ": output error: " + e.what(), kStatusFatal};
  } catch (const FatalError& e) {
    return {e.what(), kStatusFatal};
  } catch (const std::bad_alloc&) {
    return {"Out of memory", kStatusFatal};
  }
}

std::string usage(const Program& program) {
  const std::string name(program.name);
  return "usage: " + name + " " + std::string(program.input) + "\n       " + name + " --help | --version\n" +
         std::string(program.about);
}

}  // namespace

int run_program(const Program& program, int argc, const char* const argv[], const std::function<void()>& body) {
  StandardStreams streams;
  std::function<void()> work = body;
  if (argc > 1) {
    const std::string_view first = argv[1];
    if (argc == 2 && first == "--help") {
      work = [&] { std::cout << usage(program); };
    } else if (argc == 2 && first == "--version") {
      work = [&] { std::cout << program.name << " (u3bend) " << U3_VERSION << '\n'; };
    } else {
      std::cerr << program.name << ": no argument is used ('" << first << "' given)\n" << usage(program);
      std::cerr.flush();
      return kStatusInputError;
    }
  }
  const Ending end = run_piece(program.name, work);
  // A no-op after a write that failed within the run: it was reported then.
  const Ending flushed = run_piece(program.name, [&] { streams.flush_output(); });
  for (const Ending* e : {&end, &flushed})
    if (!e->report.empty()) std::cerr << e->report << '\n';
  std::cerr.flush();
  return end.status != 0 ? end.status : flushed.status;
}

}  // namespace u3
