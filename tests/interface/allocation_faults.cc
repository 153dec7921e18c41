/*
 * Counts the allocations made through the global operator new and OpenSSL's memory functions, and
 * makes a chosen one of them fail. Between arm and disarm, each such request first steps one
 * shared counter in fail_this_one; operator new then offers it to note, and at last either gets
 * memory from the C heap or reports failure. The state is plain globals without locks. What fired
 * and watched report stays readable after disarm, until the next arm resets it.
 */
#include "allocation_faults.h"

#include <dlfcn.h>
#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace allocation_faults {
namespace {

// One thread: the sweep calls the library from the main thread alone.
bool g_armed = false;
// Counts from 1. The counter is stepped before it is compared, so 0 matches nothing and arm(0)
// only counts.
size_t g_fail_at = 0;
size_t g_count = 0;
bool g_fired = false;
// A total over the whole run: arm does not reset it.
size_t g_openssl_allocations = 0;
size_t g_watched_size = 0;
// Only the pointer is kept, so the caller's string must outlive the watch.
const char* g_watched_module = nullptr;
std::vector<size_t> g_watched;

// Whether this allocation is the one to fail.
bool fail_this_one() {
  if (!g_armed) return false;
  // The counter goes on past the failure, so only one allocation fails: after arm(3), 1 and 2
  // pass, 3 fails and 4 passes.
  if (++g_count != g_fail_at) return false;
  g_fired = true;
  return true;
}

// Notes the allocation just counted if it is of the watched kind; caller is
// the return address of the operator new that asked for it.
void note(size_t size, const void* caller) {
  // The g_armed test also ends the recursion: push_back below may call operator new, which comes
  // back here and, being paused, returns at once.
  if (!g_armed || g_watched_module == nullptr || size != g_watched_size) return;
  Paused paused;  // the note's own allocation is not one of the call's
  Dl_info where;
  if (dladdr(caller, &where) != 0 && where.dli_fname != nullptr &&
      strstr(where.dli_fname, g_watched_module) != nullptr) {
    g_watched.push_back(g_count);
  }
}

void* openssl_malloc(size_t size, const char*, int) {
  if (g_armed) ++g_openssl_allocations;
  return fail_this_one() ? nullptr : malloc(size);
}
void* openssl_realloc(void* p, size_t size, const char*, int) {
  if (g_armed) ++g_openssl_allocations;
  return fail_this_one() ? nullptr : realloc(p, size);
}
void openssl_free(void* p, const char*, int) { free(p); }

// Installed before main, ahead of any allocation by OpenSSL; OpenSSL
// refuses the change once it has allocated.
const bool g_openssl_counted =
    CRYPTO_set_mem_functions(openssl_malloc, openssl_realloc, openssl_free) == 1;

}  // namespace

void arm(size_t k) {
  g_fail_at = k;
  g_count = 0;
  g_fired = false;
  g_watched.clear();
  g_armed = true;
}

size_t disarm() {
  g_armed = false;
  return g_count;
}

bool fired() { return g_fired; }

void watch(size_t size, const char* module) {
  g_watched_size = size;
  g_watched_module = module;
}

const std::vector<size_t>& watched() { return g_watched; }

bool counts_openssl() { return g_openssl_counted; }
size_t openssl_allocations() { return g_openssl_allocations; }

Paused::Paused() : was_armed_(g_armed) { g_armed = false; }
// Restoring the saved value lets pauses nest: an inner one saves and restores false, and the outer
// one then restores true. An arm or disarm made during a pause is overwritten here.
Paused::~Paused() { g_armed = was_armed_; }

}  // namespace allocation_faults

// ---- The global operator new, counted ------------------------------------------

namespace {

// caller: the return address of the operator new, for allocation_faults::watch.
void* allocate(size_t size, const void* caller) {
  // Counting comes before noting because note records g_count as this allocation's k; an
  // allocation about to fail is noted too.
  const bool fail = allocation_faults::fail_this_one();
  allocation_faults::note(size, caller);
  if (fail) return nullptr;
  // malloc(0) may return null, which would be taken for a failure.
  return malloc(size == 0 ? 1 : size);
}

void* allocate_aligned(size_t size, std::align_val_t alignment, const void* caller) {
  const bool fail = allocation_faults::fail_this_one();
  allocation_faults::note(size, caller);
  if (fail) return nullptr;
  const size_t align = static_cast<size_t>(alignment);
  void* p = nullptr;
  // posix_memalign wants a power of two that is a multiple of sizeof(void*); where pointers take 8
  // bytes, an alignment of 4 is raised to 8.
  return posix_memalign(&p, align < sizeof(void*) ? sizeof(void*) : align, size == 0 ? 1 : size) ==
                 0
             ? p
             : nullptr;
}

void* allocate_or_throw(size_t size, const void* caller) {
  void* p = allocate(size, caller);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void* allocate_aligned_or_throw(size_t size, std::align_val_t alignment, const void* caller) {
  void* p = allocate_aligned(size, alignment, caller);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

// The address is taken in the operator itself; taken in a helper, it could name this file instead
// of the code that allocates.
void* operator new(size_t size) { return allocate_or_throw(size, __builtin_return_address(0)); }
void* operator new[](size_t size) { return allocate_or_throw(size, __builtin_return_address(0)); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return allocate(size, __builtin_return_address(0));
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return allocate(size, __builtin_return_address(0));
}
void* operator new(size_t size, std::align_val_t a) {
  return allocate_aligned_or_throw(size, a, __builtin_return_address(0));
}
void* operator new[](size_t size, std::align_val_t a) {
  return allocate_aligned_or_throw(size, a, __builtin_return_address(0));
}
void* operator new(size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate_aligned(size, a, __builtin_return_address(0));
}
void* operator new[](size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate_aligned(size, a, __builtin_return_address(0));
}

// Every form ends in free, which accepts blocks from both malloc and posix_memalign.
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { free(p); }
void operator delete(void* p, std::align_val_t) noexcept { free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { free(p); }
