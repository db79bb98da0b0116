// A stand-in for the desktop's notification daemon, for the tests that run
// the real program: the unit tests' fake service as a process of its own, on
// the session bus the test gives it. It prints "ready" once it owns the
// service's name, then "call <summary>" for each call as calls come.
// SIGUSR2 stalls it (calls are taken and left unanswered; it prints
// "stalled"), SIGUSR1 answers what it holds and answers again from then on
// ("answering"), SIGTERM ends it.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <ctime>

#include "fake_notification_service.hpp"

int main() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal : {SIGUSR1, SIGUSR2, SIGTERM, SIGINT}) sigaddset(&signals, signal);
  // Blocked before the service's thread starts, so only the wait below takes
  // them.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  kestova::test::FakeNotificationService service;
  if (!service.owned()) {
    std::fputs("notification_daemon: the notification service's name is not ours\n", stderr);
    return 1;
  }
  std::puts("ready");
  std::fflush(stdout);
  std::size_t printed = 0;
  // How often new calls are looked for while no signal comes.
  const timespec look{0, 20'000'000};
  for (;;) {
    const int signal = sigtimedwait(&signals, nullptr, &look);
    const auto calls = service.calls();
    for (; printed < calls.size(); ++printed) std::printf("call %s\n", calls[printed].summary.c_str());
    if (signal == SIGUSR2) {
      service.stall(true);
      std::puts("stalled");
    } else if (signal == SIGUSR1) {
      service.stall(false);
      std::puts("answering");
    }
    std::fflush(stdout);
    if (signal == SIGTERM || signal == SIGINT) return 0;
  }
}
