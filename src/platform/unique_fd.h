// A scoped owner of one file descriptor.
//
// Where the C library offers descriptor-ownership tagging, the held
// descriptor is tagged with the holder's address, so that a close by anyone
// else is caught; elsewhere the descriptor is closed plainly. Filling and
// releasing never change errno. The holder's address is its identity, so it
// can be neither copied nor moved.
#pragma once

namespace ostrel_wifi::platform {

class UniqueFd {
 public:
  explicit UniqueFd(int fd);
  ~UniqueFd();

  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  // The held descriptor, or -1.
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace ostrel_wifi::platform
