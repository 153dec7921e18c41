// wifi-fw-config keygen against OpenSSL's command line: the files are those
// the standard tools write and read, each side verifies what the other
// signs, the private key is the owner's alone, and no file is written over
// unasked.

#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "files.h"
#include "ostrel_wifi_firmware_config_info.pb.h"
#include "shell_test.h"

namespace {

using tool_test::Outcome;

using test_support::read_file;
using test_support::write_file;
using ConfigInfoSignatures = com::ostrel::wireless::corvane::quend::wifi::ConfigInfoSignatures;

constexpr char kSig[] = "ostrel_wifi_firmware_config_info.pb.sig";

mode_t mode_of(const std::string& path) {
  struct stat st;
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

class KeygenTest : public tool_test::ShellTest {
 protected:
  // The key id as OpenSSL's command line and sha256sum give it.
  std::string key_id_of(const std::string& public_pem) {
    openssl("pkey -pubin -in " + public_pem + " -outform DER -out " + (work_ / "pub.der"));
    return test_support::sha256sum_of(work_ / "pub.der").substr(0, 16);
  }
  // A packed, unsigned config set in set_ and the message that signs it.
  std::string pack_set() {
    write_file(set_ + "board.bin", "board");
    EXPECT_EQ(tool("pack --config-version 4 --dir " + set_ + " board.bin").status, 0);
    EXPECT_EQ(
        shell("'" WIFI_FW_CONFIG "' sign --message " + set_ + " > " + (work_ / "m.bin")).status, 0);
    return work_ / "m.bin";
  }

  const std::string set_ = work_ / "set/";
  const std::string prefix_ = work_ / "vendor";
  const std::string private_ = prefix_ + ".pem", public_ = prefix_ + ".pub.pem";
};

TEST_F(KeygenTest, WritesTheFilesOfTheStandardToolsAndPrintsTheId) {
  const Outcome made = tool("keygen " + prefix_);
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.err, "");
  EXPECT_EQ(made.out,
            "wrote " + private_ + " and " + public_ + ": key " + key_id_of(public_) + "\n");
  EXPECT_EQ(mode_of(private_), 0600u);
  EXPECT_EQ(tool("keyid " + public_).out, key_id_of(public_) + "\n");

  // The public half, as OpenSSL derives it from the private key.
  openssl("pkey -in " + private_ + " -pubout -out " + (work_ / "derived.pem"));
  EXPECT_EQ(read_file(work_ / "derived.pem"), read_file(public_));
  // The private key as OpenSSL writes it back: the same PKCS#8 file.
  openssl("pkey -in " + private_ + " -out " + (work_ / "rewritten.pem"));
  EXPECT_EQ(read_file(work_ / "rewritten.pem"), read_file(private_));
}

TEST_F(KeygenTest, OpensslVerifiesWhatTheToolSignsAndTheOtherWayRound) {
  ASSERT_EQ(tool("keygen " + prefix_).status, 0);
  const std::string message = pack_set();

  // OpenSSL signs with the private key; the tool attaches it only once its
  // verifier accepts it, and the library's check accepts the set.
  openssl("pkeyutl -sign -rawin -inkey " + private_ + " -in " + message + " -out " +
          (work_ / "s.bin"));
  Outcome r = tool("sign --attach " + (work_ / "s.bin") + " --pubkey " + public_ + " " + set_);
  ASSERT_EQ(r.status, 0) << r.err;
  write_file(work_ / "keys/vendor.pem", read_file(public_));
  r = tool("verify --keys " + (work_ / "keys/") + " --dir " + set_);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, set_ + ": authentic, signed by key " + key_id_of(public_) + "\n");
  const std::string by_openssl = read_file(set_ + kSig);

  // The tool signs with the private key; OpenSSL verifies the signature.
  std::remove((set_ + kSig).c_str());
  ASSERT_EQ(tool("sign --key " + private_ + " " + set_).status, 0);
  ConfigInfoSignatures signatures;
  ASSERT_TRUE(signatures.ParseFromString(read_file(set_ + kSig)));
  ASSERT_EQ(signatures.signatures_size(), 1);
  write_file(work_ / "t.bin", signatures.signatures(0).signature());
  r = shell("openssl pkeyutl -verify -pubin -inkey " + public_ + " -rawin -in " + message +
            " -sigfile " + (work_ / "t.bin"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Signature Verified Successfully\n");
  // Ed25519 is deterministic: both made the same signature file.
  EXPECT_EQ(read_file(set_ + kSig), by_openssl);
}

TEST_F(KeygenTest, NoFileIsWrittenOverWithoutForce) {
  ASSERT_EQ(tool("keygen " + prefix_).status, 0);
  const std::string first_private = read_file(private_), first_public = read_file(public_);

  const Outcome refused = tool("keygen " + prefix_);
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "wifi-fw-config: keygen: " + private_ +
                             " exists; --force replaces it; see 'wifi-fw-config keygen --help'\n");
  EXPECT_EQ(read_file(private_), first_private);
  EXPECT_EQ(read_file(public_), first_public);

  // The public half alone is enough to refuse, and nothing is made.
  const std::string other = work_ / "other";
  write_file(other + ".pub.pem", "kept\n");
  EXPECT_EQ(tool("keygen " + other).status, 2);
  EXPECT_EQ(read_file(other + ".pub.pem"), "kept\n");
  struct stat st;
  EXPECT_EQ(stat((other + ".pem").c_str(), &st), -1);

  // --force makes a new pair, the private key again of mode 0600 whatever
  // the file it replaces had.
  ASSERT_EQ(chmod(private_.c_str(), 0644), 0);
  const Outcome forced = tool("keygen --force " + prefix_);
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_NE(read_file(private_), first_private);
  EXPECT_NE(read_file(public_), first_public);
  EXPECT_EQ(mode_of(private_), 0600u);
  openssl("pkey -in " + private_ + " -pubout -out " + (work_ / "derived.pem"));
  EXPECT_EQ(read_file(work_ / "derived.pem"), read_file(public_));
}

TEST_F(KeygenTest, MisusedOrUnwritableExitsWithTwo) {
  const struct {
    std::string args, err;
  } kCases[] = {
      {"keygen",
       "wifi-fw-config: keygen: PREFIX is required; see 'wifi-fw-config keygen --help'\n"},
      {"keygen " + (work_ / "absent/vendor"), "wifi-fw-config: cannot create " +
                                                  (work_ / "absent/vendor.pem") +
                                                  ": No such file or directory\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args);
    const Outcome r = tool(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // "-" names no stream here: refused before anything is written.
  const Outcome dash = shell("cd '" + work_.path() + "' && '" WIFI_FW_CONFIG "' keygen -");
  EXPECT_EQ(dash.status, 2);
  EXPECT_EQ(dash.out, "");
  EXPECT_EQ(dash.err, "wifi-fw-config: keygen: PREFIX - would write the files -.pem and "
                      "-.pub.pem, not standard output; give ./- for those; see 'wifi-fw-config "
                      "keygen --help'\n");
  for (const char* name : {"-.pem", "-.pub.pem"}) {
    struct stat status;
    EXPECT_EQ(lstat((work_ / name).c_str(), &status), -1) << name;
  }
}

}  // namespace
