#include "ziru/desktop.hpp"

int main() {
  ziru_desktop::main();
  return 0;
}
