// The print level of a routine and the one place where its trace lines and
// listings meet it.
#pragma once

#include <iostream>

#include "common/freeform.hpp"

namespace u3 {

// Printout — how much a routine prints and where, handed down as a value.
//
//   graf  the print level: a line of print level p appears when graf >= p.
//         u3fit reads it from its fit configuration at every evaluation; the
//         model programs print at level 0.
//   out   the stream the lines go to (standard output in the programs).
//   err   the stream of the warnings (the error stream in the programs; a
//         buffer of its own for a block solved beside others, so that its
//         warnings can follow those of the blocks before it).
//
// Cheap to copy; routines take it by value and never change it.
class Printout {
 public:
  explicit Printout(int graf, std::ostream& out = std::cout, std::ostream& err = std::cerr)
      : graf_(graf), out_(&out), err_(&err) {}

  int graf() const { return graf_; }
  std::ostream& out() const { return *out_; }
  std::ostream& err() const { return *err_; }
  // Whether lines of print level `level` appear.
  bool shows(int level) const { return graf_ >= level; }

  // The items as one free-form line when graf >= level.
  template <class... Items>
  void trace(int level, const Items&... items) const {
    if (graf_ >= level) write_free(*out_, items...);
  }

 private:
  int graf_;
  std::ostream* out_;
  std::ostream* err_;
};

}  // namespace u3
