// One run of the program on this host: the facts of the environment, the plan made of them and
// the options, its objects wired to a fresh run time, and the program run to its end.
#pragma once

#include "app/options.h"

namespace veltra::app {

// Runs the program; returns the process exit code (0 on every end of the program, 1 when the
// host itself failed, 2 when the plan refused the run or its display cannot be had: one line on
// standard error says why).
int runSession(const Options& options, char** environment);

}  // namespace veltra::app
