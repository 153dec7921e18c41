/* The least a program can do to print a file's SHA-1 as sha1sum does:
 * open, READ_SIZE-byte reads through OpenSSL's SHA1_* calls, close, hex.
 * Built twice: with 1024-byte reads (the library's contract) and with
 * 64 KiB reads (no contract). Nothing of the library is in it.
 *
 *   sha1_floor FILE */

#include <errno.h>
#include <fcntl.h>
#include <openssl/sha.h>
#include <stdio.h>
#include <unistd.h>

#ifndef READ_SIZE
#error "build with -DREAD_SIZE=<bytes per read>"
#endif

/* The SHA1_* calls that the library makes, deprecated in OpenSSL 3. */
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

int main(int argc, char** argv) {
  if (argc != 2) {
    fputs("usage: sha1_floor FILE\n", stderr);
    return 2;
  }
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd == -1) {
    perror(argv[1]);
    return 1;
  }
  static unsigned char buffer[READ_SIZE];
  SHA_CTX ctx;
  SHA1_Init(&ctx);
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n == -1) {
      if (errno == EINTR) continue;
      perror(argv[1]);
      return 1;
    }
    SHA1_Update(&ctx, buffer, (size_t)n);
  }
  close(fd);
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1_Final(digest, &ctx);
  static const char digits[] = "0123456789abcdef";
  char text[2 * SHA_DIGEST_LENGTH + 1];
  for (int i = 0; i < SHA_DIGEST_LENGTH; ++i) {
    text[2 * i] = digits[digest[i] >> 4];
    text[2 * i + 1] = digits[digest[i] & 0x0F];
  }
  text[2 * SHA_DIGEST_LENGTH] = '\0';
  printf("%s  %s\n", text, argv[1]);
  return 0;
}
