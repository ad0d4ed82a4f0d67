/*
 * Learns the order of first accesses from page faults. The constructor maps two closed pages and
 * installs a SIGSEGV handler; OnFault notes the page and opens it, and Rearm closes both for
 * another round. The handler finds its probe through one global pointer, so only one probe may
 * exist at a time.
 */
#include "tests/sim/memory_order.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

namespace sim {

namespace {

MemoryOrderProbe* g_probe = nullptr;
struct sigaction g_previous;

}  // namespace

MemoryOrderProbe::MemoryOrderProbe() : page_((size_t)sysconf(_SC_PAGESIZE)) {
  void* p = mmap(nullptr, 2 * page_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) abort();
  base_ = static_cast<uint8_t*>(p);
  struct sigaction action = {};
  action.sa_sigaction = reinterpret_cast<void (*)(int, siginfo_t*, void*)>(&OnFault);
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  // Set before the handler is installed, so that a fault finds the probe.
  g_probe = this;
  sigaction(SIGSEGV, &action, &g_previous);
}

MemoryOrderProbe::~MemoryOrderProbe() {
  sigaction(SIGSEGV, &g_previous, nullptr);
  g_probe = nullptr;
  munmap(base_, 2 * page_);
}

void MemoryOrderProbe::Rearm() {
  mprotect(base_, 2 * page_, PROT_NONE);
  order.clear();
}

void MemoryOrderProbe::OnFault(int signal, void* info, void*) {
  uint8_t* at = static_cast<uint8_t*>(static_cast<siginfo_t*>(info)->si_addr);
  MemoryOrderProbe* p = g_probe;
  if (p == nullptr || at < p->base_ || at >= p->base_ + 2 * p->page_) {
    // Not ours: fault as the process would have without the probe.
    sigaction(signal, &g_previous, nullptr);
    return;
  }
  int index = at < p->base_ + p->page_ ? 0 : 1;
  p->order.push_back(index);
  // Returning from the handler restarts the faulting instruction, which now succeeds. The other
  // page stays as it was, so its own first access still faults.
  mprotect(p->base_ + index * p->page_, p->page_, PROT_READ | PROT_WRITE);
}

}  // namespace sim
