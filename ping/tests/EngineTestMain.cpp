/*
 * Prepares the namespace before Google Test runs every test.
 */
#include <gtest/gtest.h>

#include "NetworkNamespace.h"

int main(int argc, char** argv) {
  tervane::testing::PrepareNamespace();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
