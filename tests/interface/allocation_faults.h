// Failing the k-th allocation of a call, in the manner of SQLite's
// out-of-memory tests. The program that links allocation_faults.cc has
// every allocation counted while a fault is armed: the global operator new
// (replaced there) and OpenSSL's (its memory functions, when they could be
// installed before OpenSSL's first allocation).
#pragma once

#include <cstddef>
#include <vector>

namespace allocation_faults {

// From now on, the k-th allocation (counting from 1) fails, once: operator
// new throws std::bad_alloc (the nothrow forms return null), OpenSSL's
// malloc and realloc return null.
void arm(size_t k);
// Stops counting. Returns how many allocations were asked for while armed.
size_t disarm();
// Whether the armed allocation has failed.
bool fired();

// While armed, notes which allocations (by their k) are of exactly size
// bytes and asked for through operator new by code in a shared object whose
// file name contains module: to tell a dependency's allocations of one
// kind apart. watch(0, nullptr) stops noting.
void watch(size_t size, const char* module);
// The allocations noted since the last arm(), in order.
const std::vector<size_t>& watched();

// Whether OpenSSL's allocations are counted too, and how many of them were
// asked for while armed, in all.
bool counts_openssl();
size_t openssl_allocations();

// While it lives, allocations are neither counted nor failed: for the
// test's own work inside an armed call (a log sink, a verdict sink).
class Paused {
 public:
  Paused();
  ~Paused();
  Paused(const Paused&) = delete;
  Paused& operator=(const Paused&) = delete;

 private:
  bool was_armed_;
};

}  // namespace allocation_faults
