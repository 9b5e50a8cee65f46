/* The floor of a headless start, load and exit: a process that opens the picture and reads it
 * as the loader does, 7,001 reads of 16 bytes, then exits. */
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  int fd = open(argv[1], O_RDWR);
  if (fd < 0) return 1;
  char record[16];
  for (int i = 0; i < 7001; ++i) {
    if (read(fd, record, sizeof record) < 0) return 1;
  }
  close(fd);
  return 0;
}
