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

Ending run_piece(std::string_view program, const std::function<void()>& piece, const StandardStreams& streams) {
  const std::string name(program);
  try {
    piece();
    return {};
  } catch (const Stop& s) {
    return {"STOP " + s.message(), kStatusInputError};
  } catch (const InputError& e) {
    return {name + ": input error: " + e.what(), kStatusInputError};
  } catch (const OutputError& e) {
    return {name + ": output error: " + e.what(), kStatusFatal};
  } catch (const FatalError& e) {
    return {e.what(), kStatusFatal};
  } catch (const std::bad_alloc&) {
    return {"Out of memory", kStatusFatal};
  } catch (const std::ios_base::failure&) {
    // A write to standard output after its failure was swallowed on the way
    // (by a stream of the library's, say): the failure is the report.
    if (streams.output_failure().empty()) throw;
    return {name + ": output error: " + streams.output_failure(), kStatusFatal};
  }
}

std::string usage(const Program& program) {
  const std::string name(program.name);
  return "usage: " + name + " " + std::string(program.input) + "\n       " + name + " --help | --version\n" +
         std::string(program.about);
}

}  // namespace

int run_program(std::string_view program, const std::function<void()>& body) {
  Ending end, flushed;
  {
    StandardStreams streams;
    end = run_piece(program, body, streams);
    // A no-op after a write that failed within the run: it was reported then.
    flushed = run_piece(program, [&] { streams.flush_output(); }, streams);
  }
  // The error stream is tied to standard output: its reports come after the
  // run's own streams are gone, so that a failed output is not touched again.
  for (const Ending* e : {&end, &flushed})
    if (!e->report.empty()) std::cerr << e->report << '\n';
  std::cerr.flush();
  return end.status != 0 ? end.status : flushed.status;
}

std::string version_line(std::string_view name) { return std::string(name) + " (u3bend) " + U3_VERSION; }

int run_program(const Program& program, int argc, const char* const argv[], const std::function<void()>& body) {
  if (argc <= 1) return run_program(program.name, body);
  const std::string_view first = argv[1];
  if (argc == 2 && first == "--help") return run_program(program.name, [&] { std::cout << usage(program); });
  if (argc == 2 && first == "--version")
    return run_program(program.name, [&] { std::cout << version_line(program.name) << '\n'; });
  std::cerr << program.name << ": no argument is used ('" << first << "' given)\n" << usage(program);
  std::cerr.flush();
  return kStatusInputError;
}

}  // namespace u3
