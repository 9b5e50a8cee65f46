/* The floor of a headless start, load and exit: a process that makes the same 7,001 reads of
 * 16 bytes of a picture file that a load makes, and nothing else. */
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
  char record[16];
  if (argc != 2) return 2;
  int fd = open(argv[1], O_RDWR);
  if (fd < 0) return 1;
  for (int r = 0; r < 7001; ++r) {
    if (pread(fd, record, sizeof record, (off_t)r * 16) < 0) return 1;
  }
  close(fd);
  return 0;
}
