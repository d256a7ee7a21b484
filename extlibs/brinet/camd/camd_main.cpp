// brinet-camd: see usage below.
#include <cstdio>

int main() {
  fprintf(stderr, "brinet-camd: not built yet\n");
  return 2;
}
