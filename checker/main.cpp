/*
 * Hands control to TressikMain and returns its result as the exit code.
 */
#include "CheckerRun.h"

int main() {
  return tressik::TressikMain();
}
