/*
 * Builds a signed config set on disk while keeping each written byte in a SetBytes, then compares
 * an opened set with such a record. The content is computed from version, file index and offset
 * alone, so a set can be written again elsewhere with the same bytes. The comparison stops at the
 * first difference and reads each listed file by several routes, since one route could be right
 * while another is not.
 */
#include "opened_sets.h"

#include <unistd.h>

#include "signed_set.h"

namespace opened_sets {

SetBytes write_set(uint32_t version, const std::string& dir, const std::string& keys_dir) {
  SetBytes set;
  set.version = version;
  set.names = {"regdb.bin", "wlan/board.bin", "wlan/fw/firmware.bin", "wifi.ini"};
  std::vector<test_support::SignedEntry> entries;
  for (size_t i = 0; i < set.names.size(); ++i) {
    // Sizes and bytes differ between versions at every offset, so that a
    // copy of some of the other set's file shows.
    std::string content(1000 + 7000 * i + 333 * version, '\0');
    for (size_t j = 0; j < content.size(); ++j) {
      // Neighbouring versions are one letter apart at each offset: the first byte of regdb.bin is
      // 'f' at version 5 and 'g' at version 6.
      content[j] = static_cast<char>('a' + (j * 31 + i * 7 + version) % 26);
    }
    const std::string path = dir + set.names[i];
    test_support::write_file(path, content);
    // The digests are taken from the file on disk, so it has to be written before this.
    entries.push_back({set.names[i], test_support::sha1sum_of(path),
                       test_support::sha256sum_of(path), content.size()});
    set.contents.push_back(content);
  }
  set.config_info = test_support::encode_signed_config_info(version, entries);
  // The signature covers these exact encoded bytes, so the same string is signed, written and
  // kept.
  set.signature = test_support::encode_signatures(
      {test_support::signature_by(test_support::trusted_key(), set.config_info)});
  test_support::write_file(dir + kConfigInfoFileName, set.config_info);
  test_support::write_file(dir + kConfigInfoFileName + ".sig", set.signature);
  test_support::write_file(keys_dir + "vendor.pem", test_support::trusted_key().public_pem());
  return set;
}

namespace {

// Every byte of fd from its own offset on, with read.
std::string bytes_read(int fd) {
  std::string bytes;
  char buffer[16384];
  // A read error ends the loop like the end of the file does; the short result then fails the
  // caller's comparison.
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<size_t>(n));
  return bytes;
}

}  // namespace

bool holds(const ostrel_wifi_config_set* opened, const SetBytes& expected) {
  // The counts must agree before the loop, which uses one index for both sets.
  if (ostrel_wifi_config_set_version(opened) != expected.version ||
      ostrel_wifi_config_set_file_count(opened) != expected.names.size() ||
      test_support::bytes_at(ostrel_wifi_config_set_config_info_fd(opened)) !=
          expected.config_info ||
      test_support::bytes_at(ostrel_wifi_config_set_signature_fd(opened)) != expected.signature) {
    return false;
  }
  for (size_t i = 0; i < expected.names.size(); ++i) {
    const char* name = ostrel_wifi_config_set_file_name(opened, i);
    if (name == nullptr || name != expected.names[i] ||
        test_support::bytes_at(ostrel_wifi_config_set_file_fd(opened, i)) != expected.contents[i]) {
      return false;
    }
    // The bytes in place, through the mapping and through the one memory
    // file of them all.
    size_t size = 0, offset = 0;
    const void* data = ostrel_wifi_config_set_file_data(opened, i, &size);
    if (data == nullptr ||
        std::string(static_cast<const char*>(data), size) != expected.contents[i] ||
        !ostrel_wifi_config_set_file_range(opened, i, &offset, &size)) {
      return false;
    }
    std::string at(size, '\0');
    // A short read counts as a difference too, and the comparison after it also catches a range of
    // the wrong size.
    if (pread(ostrel_wifi_config_set_files_fd(opened), at.data(), size,
              static_cast<off_t>(offset)) != static_cast<ssize_t>(size) ||
        at != expected.contents[i]) {
      return false;
    }
    const int own = ostrel_wifi_config_set_open_file(opened, name);
    if (own == -1) return false;
    const bool same = bytes_read(own) == expected.contents[i];
    // Closed before the result is looked at, so that a mismatch leaves no descriptor open.
    close(own);
    if (!same) return false;
  }
  return true;
}

}  // namespace opened_sets
