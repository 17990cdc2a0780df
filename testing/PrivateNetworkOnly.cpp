// Part of every test program that opens sockets (tervane_add_test NETNS). CTest runs
// such a program inside a private network namespace; started by hand anywhere else,
// it skips every case rather than broadcast on a real network.
#include <gtest/gtest.h>

#include "NetworkNamespace.h"

namespace {

class PrivateNetworkOnly : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!tervane::testing::InPrivateNetwork())
      GTEST_SKIP() << "not in a private network namespace: run it through scripts/netns-run";
  }
};

const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(new PrivateNetworkOnly);

}  // namespace
