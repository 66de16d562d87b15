#include "CheckerRun.h"

int main(int argc, char** argv) {
  return tressik::TressikMain(argc, argv);
}
