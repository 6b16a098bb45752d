// The web edition's entry: one run of the program on the page, from its URL parameters to its
// end, through the same options, plan and builder as the native program (the page is the
// plan's DisplayKind::Page). The page calls veltra_run for each run (the first, and each "run
// again").
#include <emscripten.h>

#include <memory>
#include <string>
#include <vector>

#include "animation/program.h"
#include "app/host_builder.h"
#include "app/options.h"
#include "app/plan.h"
#include "host/web/page.h"
#include "host/web/web_parameters.h"
#include "runtime/runtime.h"

namespace {

using namespace veltra;

// The run's refusal said on the page: the exit status of a refused invocation.
int refuse(const std::string& reason) {
  host::web::pageRefuse(reason.c_str());
  return 2;
}

int runOnPage(const app::Options& options, const std::vector<std::string>& environment) {
  app::Environment page;
  page.onPage = true;
  const app::Plan plan = app::planRun(options, page);
  if (!plan.refusal.empty()) return refuse(plan.refusal);

  auto rt = std::make_unique<Runtime>();
  app::BuiltHost host(plan, *rt, nullptr);
  auto program = std::make_unique<ProgramState>();
  std::vector<const char*> env;
  for (const std::string& entry : environment) env.push_back(entry.c_str());
  return host.run([&] { return runToEnd(*rt, env, [&](Runtime& r) { runProgram(r, *program); }); });
}

}  // namespace

// One run with the page's parameters (host::web::parameterList's form: count names and values,
// their lengths in lengths); the exit code, or 2 when the parameters were refused (the page
// has been told why).
extern "C" EMSCRIPTEN_KEEPALIVE int veltra_run(const char* bytes, const std::uint32_t* lengths,
                                               int count) {
  std::string error;
  const auto arguments = host::web::argumentsOfParameters(
      host::web::parameterList(bytes, lengths, static_cast<std::size_t>(count)), error);
  if (!arguments) return refuse(error);
  std::vector<const char*> argv{"veltra"};
  for (const std::string& a : arguments->arguments) argv.push_back(a.c_str());
  const auto options = app::parseOptions(static_cast<int>(argv.size()), argv.data(), error);
  if (!options) return refuse(host::web::parameterMessage(error));
  return runOnPage(*options, arguments->environment);
}

// The C++ library's waits sleep here (nanosleep); on the page a sleep gives the browser its
// turn, so that key events reach the keyboard hook while the program is held (the pause at a
// line check). The link wraps the library's own sleep with this one.
extern "C" void __wrap_emscripten_thread_sleep(double milliseconds) {
  host::web::pageSleep(milliseconds);
}
