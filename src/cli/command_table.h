#pragma once

#include <span>

#include "cli/command.h"

namespace korvalin {

// The commands of `korvalin`, in the order of its help.
std::span<const Command> Commands();

}  // namespace korvalin
