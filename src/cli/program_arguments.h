#pragma once

#include <string>
#include <vector>

namespace korvalin {

// The program's arguments as the program keeps text: on Windows UTF-8, read
// from the wide command line (main's argv holds the ANSI code page there,
// which loses every character outside it); elsewhere main's argv as it is.
class ProgramArguments {
  public:
    ProgramArguments(int argc, char** argv);
    ProgramArguments(const ProgramArguments&) = delete;
    ProgramArguments& operator=(const ProgramArguments&) = delete;

    int Count() const { return static_cast<int>(texts_.size()); }
    // Count() texts and a null pointer, as main's argv; valid while this lives.
    char** Values() { return pointers_.data(); }

  private:
    void Point();

    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};

}  // namespace korvalin
