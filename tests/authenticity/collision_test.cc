// Two files with the same SHA-1: the integrity check cannot tell them
// apart, the authenticity check can.

#include <string>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "ostrel_wifi_firmware_config.h"
#include "signed_set.h"

namespace {

using test_support::read_file;
using test_support::sha1sum_of;
using test_support::SignedSet;
using test_support::write_file;

// Ends in a slash because file names are appended to it directly.
const std::string kPair = TEST_DATA_DIR "/sha1-collision/";

TEST(CollisionTest, SwappedCollidingFilePassesIntegrityButNotAuthenticity) {
  // If the two files did not share a SHA-1, the integrity result after the swap would prove
  // nothing, so the test stops here.
  ASSERT_EQ(sha1sum_of(kPair + "sha-mbles-1.bin"), sha1sum_of(kPair + "sha-mbles-2.bin"));
  SignedSet set;
  const std::string bytes =
      set.write_info(3, {set.add_file("firmware.bin", read_file(kPair + "sha-mbles-1.bin"))});
  // The signature covers exactly the bytes write_info returned, which list the first file of the
  // pair.
  set.write_signatures({test_support::signature_by(test_support::trusted_key(), bytes)});
  set.trust(test_support::trusted_key());
  test_support::LogCapture log;
  ASSERT_TRUE(verify_ostrel_vendor_wifi_config_integrity(set.dir().c_str()));
  ASSERT_TRUE(
      verify_ostrel_vendor_wifi_config_authenticity(set.dir().c_str(), set.keys_dir().c_str(), 3));

  // Only the listed file changes: the config-info file and its signature stay as they were, so the
  // refusal below comes from the file's contents.
  write_file(set.dir() + "firmware.bin", read_file(kPair + "sha-mbles-2.bin"));

  EXPECT_TRUE(verify_ostrel_vendor_wifi_config_integrity(set.dir().c_str()));
  EXPECT_FALSE(
      verify_ostrel_vendor_wifi_config_authenticity(set.dir().c_str(), set.keys_dir().c_str(), 3));
  // The log has been capturing since before the passing checks, so only its last line is compared;
  // the authenticity check must therefore run last.
  EXPECT_EQ(log.lines().back(),
            test_support::error_line(
                "authenticity check: sha256 checksum of " + set.dir() +
                "firmware.bin is 208feafe1c6a95c73f662514ac48761f25e1f3b74922521a98d9ce287f4a2197, "
                "expected 3ead211681cec93d265c8ac123dd062e105408cebf82fa6e2b126f4f40bcb88c."));
}

}  // namespace
