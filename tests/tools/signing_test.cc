// End-to-end tests of signing with wifi-fw-config, against OpenSSL's own
// command line: keys made with `openssl genpkey`, signatures checked and
// made with `openssl pkeyutl`, through regular files (OpenSSL 3.0's one-shot
// Ed25519 cannot read a pipe).

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files.h"
#include "json_document.h"
#include "ostrel_wifi_firmware_config_info.pb.h"
#include "shell_test.h"

namespace {

using tool_test::Outcome;

// The policy member of a keys directory without a policy file.
const std::string kNoPolicy =
    "\"policy\": {\"threshold\": 1, \"compatible\": null, \"not_met\": null}, ";

using test_support::read_file;
using test_support::sha1sum_of;
using test_support::sha256sum_of;
using test_support::TempDir;
using test_support::write_file;
using tool_test::json_difference;
using ConfigInfoSignatures = com::ostrel::wireless::corvane::quend::wifi::ConfigInfoSignatures;
using FirmwareConfigInfo = com::ostrel::wireless::corvane::quend::wifi::FirmwareConfigInfo;

constexpr char kInfo[] = "ostrel_wifi_firmware_config_info.pb";
constexpr char kSig[] = "ostrel_wifi_firmware_config_info.pb.sig";
constexpr char kKeys[] = "vendor/firmware/ostrel_wifi_firmware_config_keys/";
constexpr char kOta[] = "data/vendor/firmware/wifi/";

std::string hex(const std::string& bytes) {
  std::string text;
  char digits[3];
  for (unsigned char byte : bytes) {
    snprintf(digits, sizeof digits, "%02x", byte);
    text += digits;
  }
  return text;
}

class SigningToolTest : public tool_test::ShellTest {
 protected:
  // An Ed25519 key pair: name.key (private), name.pem (public).
  std::string make_key(const std::string& name) {
    openssl("genpkey -algorithm ed25519 -out " + (work_ / name) + ".key");
    openssl("pkey -in " + (work_ / name) + ".key -pubout -out " + (work_ / name) + ".pem");
    return work_ / name;
  }
  // The key id as OpenSSL's command line and sha256sum give it.
  std::string key_id_of(const std::string& key) {
    openssl("pkey -pubin -in " + key + ".pem -outform DER -out " + (work_ / "pub.der"));
    return sha256sum_of(work_ / "pub.der").substr(0, 16);
  }
  // A config set of two files in set_, packed at version.
  Outcome pack(const std::string& version, const std::string& flags) {
    write_file(set_ + "wlan/board.bin", "board");
    write_file(set_ + "regdb.bin", "regdb");
    return tool("pack --config-version " + version + " --dir " + set_ + " " + flags +
                " wlan/board.bin regdb.bin");
  }
  ConfigInfoSignatures signatures_in(const std::string& dir) {
    ConfigInfoSignatures signatures;
    EXPECT_TRUE(signatures.ParseFromString(read_file(dir + kSig)));
    return signatures;
  }
  void install_key(const std::string& key) {
    write_file(root_ / kKeys + "vendor.pem", read_file(key + ".pem"));
  }

  TempDir root_;
  const std::string set_ = work_ / "set/";
};

TEST_F(SigningToolTest, PackSignsWhatOpensslAndVerifyAccept) {
  const std::string key = make_key("vendor");
  const std::string id = key_id_of(key);
  const Outcome packed = pack("5", "--sign " + key + ".key");
  ASSERT_EQ(packed.status, 0) << packed.err;
  EXPECT_EQ(packed.out, "wrote " + set_ + kInfo + ": config version 5, 2 files\n" + "wrote " +
                            set_ + kSig + ": signed by " + id + "\n");

  // Both checksums of every entry, as sha1sum and sha256sum give them.
  FirmwareConfigInfo info;
  ASSERT_TRUE(info.ParseFromString(read_file(set_ + kInfo)));
  ASSERT_EQ(info.config_files_size(), 2);
  EXPECT_EQ(info.config_files(0).sha1_checksum(), sha1sum_of(set_ + "wlan/board.bin"));
  EXPECT_EQ(info.config_files(0).sha256_checksum(), sha256sum_of(set_ + "wlan/board.bin"));
  EXPECT_EQ(info.config_files(1).sha256_checksum(), sha256sum_of(set_ + "regdb.bin"));

  // The message, and OpenSSL verifying the signature over it.
  const Outcome message = tool("sign --message " + set_);
  EXPECT_EQ(message.status, 0);
  EXPECT_EQ(message.out,
            std::string("ostrel-wifi-config-info-v1") + '\0' + read_file(set_ + kInfo));
  const ConfigInfoSignatures signatures = signatures_in(set_);
  ASSERT_EQ(signatures.signatures_size(), 1);
  write_file(work_ / "m.bin", message.out);
  write_file(work_ / "s.bin", signatures.signatures(0).signature());
  const Outcome verified =
      shell("openssl pkeyutl -verify -pubin -inkey " + key + ".pem -rawin -in " +
            (work_ / "m.bin") + " -sigfile " + (work_ / "s.bin"));
  EXPECT_EQ(verified.status, 0) << verified.err;
  EXPECT_EQ(verified.out, "Signature Verified Successfully\n");

  EXPECT_EQ(tool("keyid " + key + ".pem").out, id + "\n");
  write_file(work_ / "keys/vendor.pem", read_file(key + ".pem"));
  const Outcome r = tool("verify --keys " + (work_ / "keys") + " --dir " + set_);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, set_ + ": authentic, signed by key " + id + "\n");
}

TEST_F(SigningToolTest, SignatureMadeByOpensslIsAttachedOnceItVerifies) {
  const std::string key = make_key("hsm");
  const std::string other = make_key("other");
  ASSERT_EQ(pack("3", "").status, 0);
  ASSERT_EQ(shell("'" WIFI_FW_CONFIG "' sign --message " + set_ + " > " + (work_ / "m.bin")).status,
            0);
  openssl("pkeyutl -sign -rawin -inkey " + key + ".key -in " + (work_ / "m.bin") + " -out " +
          (work_ / "s.bin"));

  // Checked against the wrong public key, or cut short: nothing is written.
  for (const std::string& args : {"--attach " + (work_ / "s.bin") + " --pubkey " + other + ".pem",
                                  "--attach " + (work_ / "m.bin") + " --pubkey " + key + ".pem"}) {
    SCOPED_TRACE(args);
    const Outcome refused = tool("sign " + args + " " + set_);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("; nothing written\n"), std::string::npos) << refused.err;
    EXPECT_FALSE(std::ifstream(set_ + kSig).good());
  }

  const Outcome attached =
      tool("sign --attach " + (work_ / "s.bin") + " --pubkey " + key + ".pem " + set_);
  EXPECT_EQ(attached.status, 0) << attached.err;
  EXPECT_EQ(attached.out,
            "wrote " + set_ + kSig + ": signed by " + key_id_of(key) + " (1 signature)\n");
  write_file(work_ / "keys/hsm.pem", read_file(key + ".pem"));
  EXPECT_EQ(tool("verify --keys " + (work_ / "keys/") + " --dir " + set_).status, 0);
}

TEST_F(SigningToolTest, SignKeepsOneSignaturePerKey) {
  const std::string first = make_key("first");
  const std::string second = make_key("second");
  ASSERT_EQ(pack("3", "--sign " + first + ".key").status, 0);
  const std::string once = read_file(set_ + kSig);

  EXPECT_EQ(tool("sign --key " + first + ".key " + set_).status, 0);
  EXPECT_EQ(signatures_in(set_).signatures_size(), 1);
  EXPECT_EQ(read_file(set_ + kSig), once);  // Ed25519 signatures are deterministic
  write_file(work_ / "keys/first.pem", read_file(first + ".pem"));
  const Outcome r = tool("sign --key " + second + ".key --keys " + (work_ / "keys") + " " + set_);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "wrote " + set_ + kSig + ": signed by " + key_id_of(second) + " (2 signatures)\n");
  const ConfigInfoSignatures signatures = signatures_in(set_);
  ASSERT_EQ(signatures.signatures_size(), 2);
  EXPECT_EQ(hex(signatures.signatures(0).key_id()), key_id_of(first));
}

// Re-signing a set that changed since it was signed, with the same key,
// leaves exactly one signature by that key, the new one: checked by the
// bytes of the signature file, against OpenSSL's own signature.
TEST_F(SigningToolTest, ResigningAChangedSetLeavesOnlyTheNewSignature) {
  const std::string key = make_key("vendor");
  ASSERT_EQ(pack("3", "--sign " + key + ".key").status, 0);
  const std::string old_signatures = read_file(set_ + kSig);
  ASSERT_EQ(pack("4", "").status, 0);
  write_file(set_ + kSig, old_signatures);  // as left beside a set changed since

  const Outcome r = tool("sign --key " + key + ".key " + set_);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "wrote " + set_ + kSig + ": signed by " + key_id_of(key) + " (1 signature)\n");
  ASSERT_EQ(shell("'" WIFI_FW_CONFIG "' sign --message " + set_ + " > " + (work_ / "m.bin")).status,
            0);
  openssl("pkeyutl -sign -rawin -inkey " + key + ".key -in " + (work_ / "m.bin") + " -out " +
          (work_ / "s.bin"));
  ConfigInfoSignatures expected;
  auto* entry = expected.add_signatures();
  entry->set_key_id(signatures_in(set_).signatures(0).key_id());
  entry->set_signature(read_file(work_ / "s.bin"));
  EXPECT_EQ(hex(entry->key_id()), key_id_of(key));
  EXPECT_EQ(read_file(set_ + kSig), expected.SerializeAsString());
  EXPECT_NE(read_file(set_ + kSig), old_signatures);
}

// Without --keys, the other keys' signatures are kept, unchecked, and a
// line says so; with --keys, only those that a key there verifies over
// this set are kept, and a line says how many were dropped.
TEST_F(SigningToolTest, SignKeepsOtherSignaturesUnlessKeysDoNotVerifyThem) {
  const std::string first = make_key("first");
  const std::string second = make_key("second");
  const std::string third = make_key("third");
  write_file(work_ / "keys/second.pem", read_file(second + ".pem"));
  write_file(work_ / "keys/third.pem", read_file(third + ".pem"));
  write_file(work_ / "keys/notes.pem", "not a key\n");  // holds none: keeps nothing
  const std::string keys = work_ / "keys/";
  ASSERT_EQ(pack("3", "--sign " + second + ".key --sign " + third + ".key").status, 0);
  const std::string stale = read_file(set_ + kSig);
  ASSERT_EQ(pack("4", "").status, 0);  // changed since: neither verifies now
  ASSERT_EQ(tool("sign --key " + second + ".key --key " + third + ".key " + set_).status, 0);
  const std::string both = read_file(set_ + kSig);  // both of this set
  const std::string wrote = "wrote " + set_ + kSig + ": signed by " + key_id_of(first);
  const std::string unchecked =
      "kept 2 signatures by other keys, not checked: --keys KEYS drops those that no key there "
      "verifies\n";

  // The same signatures file repeating one signature by the second key.
  ConfigInfoSignatures repeated;
  ASSERT_TRUE(repeated.ParseFromString(both));
  *repeated.add_signatures() = repeated.signatures(0);
  const struct {
    std::string before, flags, out;
    int count;
  } cases[] = {
      {stale, "", wrote + " (3 signatures)\n" + unchecked, 3},
      {both, "", wrote + " (3 signatures)\n" + unchecked, 3},
      {repeated.SerializeAsString(), "",
       wrote + " (3 signatures)\n" + unchecked + "dropped 1 signature repeating another's key id\n",
       3},
      {stale, "--keys " + keys,
       wrote + " (1 signature)\n" + "dropped 2 signatures by other keys, which no key in " + keys +
           " verifies\n",
       1},
      {both, "--keys " + keys, wrote + " (3 signatures)\n", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags + " " + std::to_string(c.count));
    write_file(set_ + kSig, c.before);
    const Outcome r = tool("sign --key " + first + ".key " + c.flags + " " + set_);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    const ConfigInfoSignatures after = signatures_in(set_);
    ASSERT_EQ(after.signatures_size(), c.count);
    // Those kept, byte for byte, in their order, then the new one.
    EXPECT_EQ(hex(after.signatures(c.count - 1).key_id()), key_id_of(first));
    ConfigInfoSignatures before;
    ASSERT_TRUE(before.ParseFromString(c.before));
    for (int i = 0; i + 1 < c.count; ++i) {
      EXPECT_EQ(after.signatures(i).SerializeAsString(), before.signatures(i).SerializeAsString());
    }
  }

  // Signatures of this set: the one that a key in KEYS verifies is kept
  // byte for byte, the other dropped.
  ASSERT_EQ(tool("sign --key " + second + ".key " + set_).status, 0);
  ASSERT_EQ(tool("sign --key " + third + ".key --keys " + keys + " " + set_).status, 0);
  const std::string verified = read_file(set_ + kSig);
  std::remove((work_ / "keys/third.pem").c_str());
  Outcome r = tool("sign --key " + first + ".key --keys " + keys + " " + set_);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, wrote + " (2 signatures)\n" +
                       "dropped 1 signature by other keys, which no key in " + keys +
                       " verifies\n");
  const ConfigInfoSignatures kept = signatures_in(set_);
  ASSERT_EQ(kept.signatures_size(), 2);
  ConfigInfoSignatures before;
  ASSERT_TRUE(before.ParseFromString(verified));
  ASSERT_EQ(before.signatures_size(), 2);
  EXPECT_EQ(kept.signatures(0).SerializeAsString(), before.signatures(0).SerializeAsString());
  EXPECT_EQ(hex(kept.signatures(0).key_id()), key_id_of(second));
  EXPECT_EQ(hex(kept.signatures(1).key_id()), key_id_of(first));

  // KEYS must be a directory; --message signs nothing and keeps nothing.
  r = tool("sign --key " + first + ".key --keys " + (work_ / "absent") + " " + set_);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "wifi-fw-config: sign: --keys " + (work_ / "absent") +
                       ": No such file or directory; see 'wifi-fw-config sign --help'\n");
  EXPECT_EQ(tool("sign --message --keys " + keys + " " + set_).status, 2);
}

// With --keys, another key's signature is kept only under the id of the
// key in KEYS that verifies it: the same signature under an id that is only
// a prefix of that key's (empty, half of it, one byte short) is dropped.
TEST_F(SigningToolTest, SignWithKeysDropsASignatureUnderAPrefixOfATrustedKeysId) {
  const std::string first = make_key("first");
  const std::string second = make_key("second");
  write_file(work_ / "keys/second.pem", read_file(second + ".pem"));
  const std::string keys = work_ / "keys/";
  ASSERT_EQ(pack("3", "--sign " + second + ".key").status, 0);
  const ConfigInfoSignatures by_second = signatures_in(set_);
  ASSERT_EQ(by_second.signatures_size(), 1);
  const std::string id = by_second.signatures(0).key_id();
  ASSERT_EQ(id.size(), 8u);
  for (const size_t prefix : {size_t{0}, size_t{4}, size_t{7}}) {
    SCOPED_TRACE(prefix);
    ConfigInfoSignatures under_prefix = by_second;
    under_prefix.mutable_signatures(0)->set_key_id(id.substr(0, prefix));
    write_file(set_ + kSig, under_prefix.SerializeAsString());
    const Outcome r = tool("sign --key " + first + ".key --keys " + keys + " " + set_);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "wrote " + set_ + kSig + ": signed by " + key_id_of(first) +
                         " (1 signature)\ndropped 1 signature by other keys, which no key in " +
                         keys + " verifies\n");
    const ConfigInfoSignatures written = signatures_in(set_);
    ASSERT_EQ(written.signatures_size(), 1);
    EXPECT_EQ(hex(written.signatures(0).key_id()), key_id_of(first));
  }
}

// A signature file that cannot be written (here past a file size limit of
// 0, SIGXFSZ ignored) is a command that could not be used as given: exit
// 2, and nothing left in the set's directory.
TEST_F(SigningToolTest, SignExitsWithTwoWhenTheSignatureFileCannotBeWritten) {
  const std::string key = make_key("vendor");
  ASSERT_EQ(pack("3", "").status, 0);
  const std::string status = work_ / "status";
  // The limit on the tool alone: its lines go through a pipe to cat, which
  // writes them to the fixture's file.
  const Outcome r =
      shell("trap '' XFSZ; { (ulimit -f 0; exec '" WIFI_FW_CONFIG "' sign --key " + key + ".key " +
            set_ + ") 2>&1; echo $? > '" + status + "'; } | cat; exit $(cat '" + status + "')");
  EXPECT_EQ(r.status, 2);
  const std::string prefix = "wifi-fw-config: cannot write " + set_ + ".tmp-";
  const std::string suffix = ": File too large\n";
  EXPECT_EQ(r.out.compare(0, prefix.size(), prefix), 0) << r.out;
  ASSERT_GE(r.out.size(), suffix.size());
  EXPECT_EQ(r.out.substr(r.out.size() - suffix.size()), suffix) << r.out;
  struct stat st;
  EXPECT_NE(lstat((set_ + kSig).c_str(), &st), 0);
  EXPECT_EQ(shell("ls -A '" + set_ + "'").out, std::string(kInfo) + "\nregdb.bin\nwlan\n");
}

// Signatures by k of n keys, one signer after another: each later signer
// keeps the signatures before it with --keys.
TEST_F(SigningToolTest, SignersAddTheirSignaturesOneAfterAnother) {
  const std::string first = make_key("first");
  const std::string second = make_key("second");
  write_file(work_ / "keys/first.pem", read_file(first + ".pem"));
  write_file(work_ / "keys/second.pem", read_file(second + ".pem"));
  ASSERT_EQ(pack("3", "--sign " + first + ".key").status, 0);
  const Outcome r = tool("sign --key " + second + ".key --keys " + (work_ / "keys") + " " + set_);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "wrote " + set_ + kSig + ": signed by " + key_id_of(second) + " (2 signatures)\n");
  for (const std::string& key : {first, second}) {
    SCOPED_TRACE(key);
    TempDir alone;
    write_file(alone / "key.pem", read_file(key + ".pem"));
    const Outcome verified = tool("verify --keys " + alone.path() + " --dir " + set_);
    EXPECT_EQ(verified.status, 0) << verified.err;
    EXPECT_EQ(verified.out, set_ + ": authentic, signed by key " + key_id_of(key) + "\n");
  }
}

// Above a threshold of 1, every key that counted is named, in the
// signature file's order: in text, and in JSON as key_ids beside key_id,
// the first.
TEST_F(SigningToolTest, EveryKeyThatCountedIsNamed) {
  const std::string first = make_key("first");
  const std::string second = make_key("second");
  const std::string third = make_key("third");
  const std::string a = key_id_of(first), b = key_id_of(second);
  for (const std::string& key : {first, second, third}) {
    write_file(root_ / kKeys + key.substr(key.rfind('/') + 1) + ".pem", read_file(key + ".pem"));
  }
  const std::string keys = root_ / kKeys, ota = root_ / kOta;
  write_file(ota + "board.bin", "update");
  ASSERT_EQ(tool("pack --config-version 7 --dir " + ota + " --sign " + first + ".key --sign " +
                 second + ".key board.bin")
                .status,
            0);
  const struct {
    std::string policy, out, named, ids;
  } cases[] = {
      {"", ota + ": authentic, signed by key " + a + "\n", "key " + a, "[\"" + a + "\"]"},
      {"threshold=2\n",
       ota + ": policy threshold 2, compatible any\n" + ota + ": authentic, signed by keys " + a +
           ", " + b + "\n",
       "keys " + a + ", " + b, "[\"" + a + "\",\"" + b + "\"]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.policy);
    write_file(keys + "policy", c.policy);
    Outcome r = tool("verify --keys " + keys + " --dir " + ota);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    r = tool("verify --json --keys " + keys + " --dir " + ota);
    EXPECT_EQ(r.status, 0) << r.err;
    const size_t at = r.out.find("\"signature\":");
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(
        r.out.substr(at, r.out.find('}', at) + 1 - at),
        "\"signature\":{\"verdict\":\"valid\",\"key_id\":\"" + a + "\",\"key_ids\":" + c.ids + "}");
    r = tool("-q status --root " + root_.path());
    EXPECT_NE(r.out.find("OTA signature           valid, " + c.named + "\n"), std::string::npos)
        << r.out;
  }
}

// show of a signature file lists its signatures by key id; with --keys,
// whether a key there verifies each over the config-info file it is named
// after.
TEST_F(SigningToolTest, ShowListsTheSignaturesOfASignatureFile) {
  const std::string first = make_key("first");
  const std::string second = make_key("second");
  const std::string a = key_id_of(first), b = key_id_of(second);
  write_file(work_ / "keys/first.pem", read_file(first + ".pem"));
  const std::string keys = work_ / "keys/";
  ASSERT_EQ(pack("3", "--sign " + first + ".key --sign " + second + ".key").status, 0);
  const std::string sig = set_ + kSig;
  write_file(work_ / "copy.bin", read_file(sig));  // known by its bytes, not its name

  const struct {
    std::string args, out;
  } cases[] = {
      {sig, "signatures      2\n  " + a + "  not checked\n  " + b + "  not checked\n"},
      {work_ / "copy.bin",
       "signatures      2\n  " + a + "  not checked\n  " + b + "  not checked\n"},
      {"--keys " + keys + " " + sig, "signatures      2\n  " + a + "  verifies with a key in " +
                                         keys + "\n  " + b + "  no key in " + keys + "\n"},
      {"--json --keys " + keys + " " + sig, "{\"signatures\":[{\"key_id\":\"" + a +
                                                "\",\"verdict\":\"valid\"},{\"key_id\":\"" + b +
                                                "\",\"verdict\":\"no_key\"}]}\n"},
      {"--json " + sig, "{\"signatures\":[{\"key_id\":\"" + a +
                            "\",\"verdict\":\"not_checked\"},{\"key_id\":\"" + b +
                            "\",\"verdict\":\"not_checked\"}]}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Outcome r = tool("show " + c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }

  // Of bytes since re-packed, the key there does not verify its signature.
  const std::string old_signatures = read_file(sig);
  ASSERT_EQ(pack("4", "").status, 0);
  write_file(sig, old_signatures);
  Outcome r = tool("show --keys " + keys + " " + sig);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "signatures      2\n  " + a + "  does not verify with the key in " + keys +
                       "\n  " + b + "  no key in " + keys + "\n");

  // --keys needs the config-info file beside the signature file.
  const struct {
    std::string args;
    int status;
    std::string err;
  } refused[] = {
      {"--keys " + keys + " " + (work_ / "copy.bin"), 2,
       "wifi-fw-config: show: --keys checks a signature file named after the config-info file it "
       "signs, FILE.sig, not " +
           (work_ / "copy.bin") + "; see 'wifi-fw-config show --help'\n"},
      {"--keys " + keys + " " + set_ + kInfo, 2,
       "wifi-fw-config: show: --keys checks a signature file; " + set_ + kInfo +
           " is a config-info file; see 'wifi-fw-config show --help'\n"},
      {"--keys " + (work_ / "absent") + " " + sig, 2,
       "wifi-fw-config: show: --keys " + (work_ / "absent") +
           ": No such file or directory; see 'wifi-fw-config show --help'\n"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.args);
    r = tool("show " + c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  std::remove((set_ + kInfo).c_str());
  r = tool("show --keys " + keys + " " + sig);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "wifi-fw-config: " + set_ + kInfo + ": No such file or directory\n");
}

// Several keys in one command: each signs, and each id is named once, in
// the order given.
TEST_F(SigningToolTest, SeveralKeysAreNamedOnceEachInOrder) {
  const std::string first = make_key("first");
  const std::string second = make_key("second");
  const std::string ids = key_id_of(first) + ", " + key_id_of(second);
  const std::string keys = first + ".key --sign " + second + ".key --sign " + first + ".key";
  const Outcome packed = pack("3", "--sign " + keys);
  ASSERT_EQ(packed.status, 0) << packed.err;
  EXPECT_EQ(packed.out, "wrote " + set_ + kInfo + ": config version 3, 2 files\n" + "wrote " +
                            set_ + kSig + ": signed by " + ids + "\n");
  EXPECT_EQ(signatures_in(set_).signatures_size(), 2);

  const Outcome signed_again =
      tool("sign --key " + second + ".key --key " + first + ".key " + set_);
  EXPECT_EQ(signed_again.status, 0) << signed_again.err;
  EXPECT_EQ(signed_again.out, "wrote " + set_ + kSig + ": signed by " + key_id_of(second) + ", " +
                                  key_id_of(first) + " (2 signatures)\n");
}

// pack replaces the config-info file, then the signature file: a reader in
// between sees the new file with the old signatures, and a false answer.
TEST_F(SigningToolTest, ReaderBetweenTheTwoReplacementsGetsNo) {
  const std::string key = make_key("vendor");
  write_file(work_ / "keys/vendor.pem", read_file(key + ".pem"));
  const std::string verify = "-q verify --keys " + (work_ / "keys") + " --dir " + set_;
  ASSERT_EQ(pack("5", "--sign " + key + ".key").status, 0);
  const std::string old_signatures = read_file(set_ + kSig);
  ASSERT_EQ(tool(verify).status, 0);

  ASSERT_EQ(pack("6", "--sign " + key + ".key").status, 0);
  EXPECT_EQ(tool(verify).status, 0);
  write_file(set_ + kSig, old_signatures);  // as between the two renames
  EXPECT_EQ(tool(verify).status, 1);

  // pack without --sign over a signed set removes the signatures, which
  // signed the bytes it replaced, and says so.
  const Outcome unsigned_pack = pack("7", "");
  ASSERT_EQ(unsigned_pack.status, 0);
  EXPECT_EQ(unsigned_pack.out, "wrote " + set_ + kInfo + ": config version 7, 2 files\n" +
                                   "removed " + set_ + kSig + ": it signed the file replaced\n");
  EXPECT_FALSE(std::ifstream(set_ + kSig).good());
  EXPECT_EQ(tool(verify).status, 1);
  // ... and says nothing where there was none.
  EXPECT_EQ(pack("8", "").out, "wrote " + set_ + kInfo + ": config version 8, 2 files\n");
  // One it cannot remove is a failure, never left to look current.
  ASSERT_EQ(mkdir((set_ + kSig).c_str(), 0700), 0);
  const Outcome stuck = pack("9", "");
  EXPECT_EQ(stuck.status, 2);
  EXPECT_EQ(stuck.err, "wifi-fw-config: cannot remove " + set_ + kSig +
                           ", which signed the file replaced: Is a directory\n");
}

// pack --sign writes exactly the signatures it makes: none of an earlier
// signature file stays, not even one by another key.
TEST_F(SigningToolTest, PackSignReplacesEverySignature) {
  const std::string first = make_key("first");
  const std::string second = make_key("second");
  ASSERT_EQ(pack("3", "--sign " + first + ".key --sign " + second + ".key").status, 0);
  ASSERT_EQ(signatures_in(set_).signatures_size(), 2);
  ASSERT_EQ(pack("4", "--sign " + second + ".key").status, 0);
  const ConfigInfoSignatures signatures = signatures_in(set_);
  ASSERT_EQ(signatures.signatures_size(), 1);
  EXPECT_EQ(hex(signatures.signatures(0).key_id()), key_id_of(second));
}

TEST_F(SigningToolTest, KeysThatCannotSignChangeNothing) {
  openssl("genpkey -algorithm rsa -pkeyopt rsa_keygen_bits:2048 -out " + (work_ / "rsa.key"));
  write_file(work_ / "garbage.key", "not a key\n");
  for (const std::string& key : {work_ / "rsa.key", work_ / "garbage.key", work_ / "absent.key"}) {
    SCOPED_TRACE(key);
    const Outcome r = pack("3", "--sign " + key);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("; nothing written\n"), std::string::npos) << r.err;
    EXPECT_FALSE(std::ifstream(set_ + kInfo).good());
  }
  EXPECT_EQ(tool("keyid " + (work_ / "garbage.key")).status, 1);
}

TEST_F(SigningToolTest, MisusedSigningCommandsExitWithTwo) {
  ASSERT_EQ(pack("3", "").status, 0);
  for (const std::string& args :
       {"sign " + set_, "sign --message --key k.key " + set_, "sign --attach s.bin " + set_,
        std::string("sign --message"), "verify --min-version 3 --dir " + set_,
        "verify --keys k/ --dir " + set_ + " --root " + root_.path(),
        "verify --keys k/ --min-version x --dir " + set_, std::string("keyid")}) {
    SCOPED_TRACE(args);
    const Outcome r = tool(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("; see 'wifi-fw-config "), std::string::npos) << r.err;
  }
  for (const char* command : {"sign", "keyid"}) {
    SCOPED_TRACE(command);
    const Outcome help = tool(std::string("help ") + command);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind(std::string("usage: wifi-fw-config ") + command, 0), 0u);
    EXPECT_EQ(help.out, tool(std::string(command) + " --help").out);
  }
}

// A set whose entries lack a SHA-256 (packed by an older pack) could never
// be authentic: sign refuses it in every form, says to pack it again, and
// writes nothing.
TEST_F(SigningToolTest, SignRefusesASetWithoutSha256) {
  const std::string key = make_key("vendor");
  ASSERT_EQ(pack("3", "").status, 0);
  FirmwareConfigInfo info;
  ASSERT_TRUE(info.ParseFromString(read_file(set_ + kInfo)));
  info.mutable_config_files(1)->clear_sha256_checksum();
  write_file(set_ + kInfo, info.SerializeAsString());
  write_file(work_ / "s.bin", std::string(64, 's'));
  for (const std::string& how : {"--key " + key + ".key", std::string("--message"),
                                 "--attach " + (work_ / "s.bin") + " --pubkey " + key + ".pem"}) {
    SCOPED_TRACE(how);
    const Outcome r = tool("sign " + how + " " + set_);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "wifi-fw-config: " + set_ + kInfo +
                         ": entry regdb.bin has no sha256_checksum; re-pack the set with "
                         "'wifi-fw-config pack'; nothing written\n");
    EXPECT_FALSE(std::ifstream(set_ + kSig).good());
  }
  ASSERT_EQ(pack("3", "").status, 0);  // packed again, it signs
  EXPECT_EQ(tool("sign --key " + key + ".key " + set_).status, 0);
}

// A set to sign holds only what the authenticity check reads: no NAME that
// is a symbolic link or lies below one. pack --sign refuses such a NAME
// before writing anything; without --sign it lists it, and the set cannot
// be signed.
TEST_F(SigningToolTest, PackSignRefusesNamesThroughLinks) {
  const std::string key = make_key("vendor");
  write_file(set_ + "real/board.bin", "board");
  ASSERT_EQ(symlink("real/board.bin", (set_ + "board.bin").c_str()), 0);
  ASSERT_EQ(symlink("real", (set_ + "linked").c_str()), 0);
  for (const std::string name : {"board.bin", "linked/board.bin"}) {
    SCOPED_TRACE(name);
    const Outcome r = tool("pack --config-version 3 --dir " + set_ + " --sign " + key +
                           ".key real/board.bin " + name);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "wifi-fw-config: " + set_ + name +
                         ": a symbolic link or below one, which a signed set cannot hold; nothing "
                         "written\n");
    EXPECT_FALSE(std::ifstream(set_ + kInfo).good());
    EXPECT_FALSE(std::ifstream(set_ + kSig).good());

    const Outcome unsigned_pack = tool("pack --config-version 3 --dir " + set_ + " " + name);
    EXPECT_EQ(unsigned_pack.status, 0) << unsigned_pack.err;
    EXPECT_EQ(tool("verify --dir " + set_).status, 0);
    std::remove((set_ + kInfo).c_str());
  }
  // What the check would read is still accepted.
  const Outcome r =
      tool("pack --config-version 3 --dir " + set_ + " --sign " + key + ".key real/board.bin");
  EXPECT_EQ(r.status, 0) << r.err;
  write_file(work_ / "keys/vendor.pem", read_file(key + ".pem"));
  EXPECT_EQ(tool("verify --keys " + (work_ / "keys") + " --dir " + set_).status, 0);
}

// A keys directory that does not exist or is a file is a mistake in the
// command, not a forged set: exit 2 with a line naming it, before any set
// is read.
TEST_F(SigningToolTest, KeysThatAreNoDirectoryExitWithTwo) {
  const std::string key = make_key("vendor");
  ASSERT_EQ(pack("3", "--sign " + key + ".key").status, 0);
  const std::string file = key + ".pem";
  const struct {
    std::string keys, err;
  } cases[] = {
      {work_ / "absent", work_ / "absent: No such file or directory"},
      {work_ / "absent/", work_ / "absent/: No such file or directory"},
      {file, file + ": Not a directory"},
      {file + "/", file + "/: Not a directory"},
      {"''", "needs a directory, not an empty string"},
  };
  for (const auto& c : cases) {
    for (const std::string& where : {"--dir " + set_, "--root " + root_.path()}) {
      SCOPED_TRACE(c.keys + " " + where);
      const Outcome r = tool("verify --keys " + c.keys + " " + where);
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "wifi-fw-config: verify: --keys " + c.err +
                           "; see 'wifi-fw-config verify --help'\n");
    }
  }
  write_file(work_ / "keys/vendor.pem", read_file(key + ".pem"));
  EXPECT_EQ(tool("verify --keys " + (work_ / "keys") + " --dir " + set_).status, 0);
}

// A device image: the default copy, a signed OTA copy, the trusted key.
TEST_F(SigningToolTest, StatusAndVerifyOfADeviceWithTrustedKeys) {
  const std::string key = make_key("vendor");
  const std::string id = key_id_of(key);
  const std::string vendor = root_ / "vendor/firmware/", ota = root_ / kOta;
  write_file(vendor + "board.bin", "factory");
  ASSERT_EQ(tool("pack --config-version 6 --dir " + vendor + " board.bin").status, 0);
  write_file(ota + "board.bin", "update");
  ASSERT_EQ(
      tool("pack --config-version 7 --dir " + ota + " --sign " + key + ".key board.bin").status, 0);
  install_key(key);
  const std::string versions = "default config version  6  (" + vendor + ")\n" +
                               "OTA config version      7  (" + ota + ")\n";
  const std::string head = versions + "OTA config files        intact\n";

  Outcome r = tool("status --root " + root_.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, head + "OTA signature           valid, key " + id + "\n" +
                       "OTA config set          authentic\n");
  EXPECT_EQ(tool("verify --keys " + (root_ / kKeys) + " --root " + root_.path()).status, 0);
  EXPECT_EQ(
      tool("verify --keys " + (root_ / kKeys) + " --root " + root_.path() + " --min-version 8")
          .status,
      1);

  // As JSON: the verdicts of the files and of the signature.
  const std::string ota_set = "\"dir\": \"" + ota +
                              "\", \"config_version\": 7, \"config_info_sha256\": \"" +
                              sha256sum_of(ota + kInfo) +
                              "\", \"files\": [{\"file_name\": \"board.bin\", "
                              "\"file_name_base64\": \"Ym9hcmQuYmlu\", \"verdict\": \"intact\"}]";
  const std::string keys = "\"keys_dir\": \"" + root_ / kKeys + "\", " + kNoPolicy;
  const std::string authentic = "\"integrity\": {\"verdict\": \"intact\"}, " + keys +
                                "\"signature\": {\"verdict\": \"valid\", \"key_id\": \"" + id +
                                "\", \"key_ids\": [\"" + id + "\"]}, \"verdict\": \"authentic\"";
  r = tool("status --json --root " + root_.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(
      json_difference(r.out, "{\"format_version\": 3, \"default\": {\"dir\": \"" + vendor +
                                 "\", \"config_version\": 6, \"config_info_sha256\": \"" +
                                 sha256sum_of(vendor + kInfo) +
                                 "\"}, \"floor_record\": " + "{\"path\": \"" + root_.path() +
                                 "data/vendor/firmware/.wifi.floor\", \"state\": \"absent\", " +
                                 "\"config_version\": null, \"config_info_sha256\": null, " +
                                 "\"keys_digest\": null, \"binds\": false}, \"ota\": {" + ota_set +
                                 "}, \"trial\": {\"pending\": false, " + "\"previous\": null}, " +
                                 authentic + "}"),
      "");
  r = tool("verify --json --keys " + (root_ / kKeys) + " --dir " + ota);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(json_difference(r.out, "{\"format_version\": 3, " + ota_set + ", " + authentic + "}"),
            "");

  // Unsigned: no file is read past a failed signature, so none is intact.
  std::remove((ota + kSig).c_str());
  r = tool("-q status --root " + root_.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, versions + "OTA config files        NOT intact\n" +
                       "OTA signature           unsigned\n" +
                       "OTA config set          NOT authentic\n");
  r = tool("-q verify --json --keys " + (root_ / kKeys) + " --dir " + ota);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      json_difference(r.out, "{\"format_version\": 3, \"dir\": \"" + ota +
                                 "\", \"config_version\": 7, \"config_info_sha256\": \"" +
                                 sha256sum_of(ota + kInfo) +
                                 "\", \"files\": [{\"file_name\": "
                                 "\"board.bin\", \"file_name_base64\": \"Ym9hcmQuYmlu\", "
                                 "\"verdict\": \"not_checked\"}], \"integrity\": {\"verdict\": "
                                 "\"not_intact\"}, " +
                                 keys +
                                 "\"signature\": {\"verdict\": "
                                 "\"unsigned\", \"reason\": \"signature file " +
                                 ota + kSig +
                                 " read error: No such file or directory\"}, \"verdict\": "
                                 "\"not_authentic\", \"reason\": \"unsigned\"}"),
      "");

  // Signed, but older than the default copy: a rollback.
  ASSERT_EQ(
      tool("pack --config-version 5 --dir " + ota + " --sign " + key + ".key board.bin").status, 0);
  r = tool("verify --keys " + (root_ / kKeys) + " --root " + root_.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, ota + ": NOT authentic\n");
  EXPECT_EQ(r.err, "E WiFiFirmwareConfigLib: authenticity check: config version 5 in " + ota +
                       kInfo + " is below 6: refused as a rollback.\n");
  // As JSON, the refusal names its reason: the signature alone is valid.
  r = tool("-q verify --json --keys " + (root_ / kKeys) + " --dir " + ota + " --min-version 20");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("\"signature\":{\"verdict\":\"valid\","), std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(r.out.find("\"verdict\":\"not_authentic\"")),
            "\"verdict\":\"not_authentic\",\"reason\":\"rollback\"}\n");
  EXPECT_EQ(tool("verify --keys " + (root_ / kKeys) + " --dir " + ota).status, 0);

  // Tampered after signing.
  write_file(ota + "board.bin", "tampered");
  r = tool("-q status --root " + root_.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("OTA config set          NOT authentic\n"), std::string::npos);
}

// Without an OTA copy, status says so once, in the authenticity check's
// words.
TEST_F(SigningToolTest, StatusWithTrustedKeysAndNoOtaCopy) {
  const std::string key = make_key("vendor");
  const std::string vendor = root_ / "vendor/firmware/", ota = root_ / kOta;
  write_file(vendor + "board.bin", "factory");
  ASSERT_EQ(tool("pack --config-version 6 --dir " + vendor + " board.bin").status, 0);
  install_key(key);

  const Outcome r = tool("status --root " + root_.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "default config version  6  (" + vendor + ")\n" +
                       "OTA config version      none  (" + ota + ")\n" +
                       "OTA config files        NOT intact\n" +
                       "OTA signature           not checked\n" +
                       "OTA config set          NOT authentic\n");
  EXPECT_EQ(r.err, "E WiFiFirmwareConfigLib: authenticity check: config info file " + ota + kInfo +
                       " read error: No such file or directory.\n");
}

}  // namespace
