// Interfaces and what the kernel tells about received datagrams, inside the
// test's private network namespace (loopback only, until the test adds one).
#include <gtest/gtest.h>
#include <net/if.h>
#include <poll.h>

#include <cstdlib>
#include <memory>

#include "InterfaceSender.h"
#include "NetInterfaces.h"
#include "UdpSocket.h"

using namespace tervane;

namespace {

sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

}  // namespace

TEST(NetInterfaces, LoopbackStandsInOnlyWhereNothingElseBroadcasts) {
  auto only = ProbeInterfaces();
  ASSERT_EQ(only.size(), 1u);
  EXPECT_EQ(only[0].name, "lo");
  EXPECT_TRUE(only[0].loopback);

  // A broadcast-capable interface that is down is not used; once up, it is
  // the only one probed (its peer has no IPv4 address).
  ASSERT_TRUE(Shell("ip link add tvdummy0 type veth peer name tvdummy1 && ip addr add 10.9.0.1/24 dev tvdummy0"));
  EXPECT_EQ(ProbeInterfaces()[0].name, "lo");
  ASSERT_TRUE(Shell("ip link set tvdummy0 up && ip link set tvdummy1 up"));
  auto now = ProbeInterfaces();
  ASSERT_EQ(now.size(), 1u);
  EXPECT_EQ(now[0].name, "tvdummy0");
  EXPECT_EQ(now[0].address, "10.9.0.1");
  EXPECT_EQ(now[0].netmaskValue, 0xFFFFFF00u);
  EXPECT_EQ(now[0].Label(), "tvdummy0 (10.9.0.1)");
  EXPECT_EQ(InterfaceName(now[0].index), "tvdummy0");

  std::vector<std::string> unknown;
  auto chosen = SelectInterfaces(now, {"tvdummy0", "nosuch0", "tvdummy0"}, &unknown);
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(unknown, std::vector<std::string>{"nosuch0"});
  EXPECT_EQ(SelectInterfaces(now, {}).size(), now.size());

  // A sender probes the chosen interfaces, loopback too when it is named;
  // where a chosen one is gone, not the others instead: the operator
  // excluded them.
  std::vector<std::unique_ptr<UdpSocket>> sockets;
  sockets.push_back(std::make_unique<UdpSocket>());
  ASSERT_TRUE(sockets[0]->Open(0));
  InterfaceSender sender(sockets);
  auto names = [&] {
    std::vector<std::string> n;
    for (const NetInterface& i : sender.interfaces()) n.push_back(i.name);
    return n;
  };
  EXPECT_EQ(std::vector<std::string>{"tvdummy0"}, names());
  sender.Choose({"lo"});
  sender.UpdateInterfaces();
  EXPECT_EQ(std::vector<std::string>{"lo"}, names());
  sender.Choose({"lo", "lo"});
  sender.UpdateInterfaces();
  EXPECT_EQ(std::vector<std::string>{"lo"}, names()) << "an interface named twice is probed once";
  sender.Choose({"gone0"});
  sender.UpdateInterfaces();
  EXPECT_TRUE(names().empty());
  EXPECT_EQ(std::vector<std::string>{"gone0"}, sender.missing());
  const int before = sender.sentCount() + sender.failedCount();
  sender.SendDatagram("probe");
  EXPECT_EQ(before, sender.sentCount() + sender.failedCount()) << "nothing goes out through the others";
  Shell("ip link del tvdummy0");
}

TEST(UdpSocketReceive, TellsTheArrivalInterfaceAndEveryDatagramTheQueueDropped) {
  UdpSocket receiver, sender;
  ASSERT_TRUE(receiver.Open(0));
  ASSERT_TRUE(sender.Open(0));
  const int granted = receiver.SetReceiveBuffer(4096);  // the kernel's small minimum, roughly
  ASSERT_GT(granted, 0);

  const int sent = 400;
  for (int i = 0; i < sent; ++i)
    ASSERT_TRUE(sender.SendTo("reply " + std::to_string(i), Loopback(receiver.LocalPort())));

  int received = 0;
  std::uint8_t buf[128];
  UdpSocket::ReceiveInfo info;
  while (receiver.ReceiveFrom(buf, sizeof buf, nullptr, &info) >= 0) {
    ++received;
    EXPECT_EQ(info.interfaceIndex, ::if_nametoindex("lo"));
  }
  ASSERT_GT(received, 0);
  EXPECT_LT(received, sent) << "a queue of " << granted << " bytes held every datagram";
  EXPECT_EQ(static_cast<int>(receiver.dropCount()) + received, sent);
}

TEST(UdpSocketSend, ABroadcastThroughANamedInterfaceArrivesOnIt) {
  UdpSocket receiver, sender;
  ASSERT_TRUE(receiver.Open(0));
  ASSERT_TRUE(sender.Open(0));
  const unsigned lo = ::if_nametoindex("lo");
  ASSERT_TRUE(sender.SendTo("hello", BroadcastAddress(receiver.LocalPort()), lo));
  pollfd p{receiver.fd(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 2000), 1);
  std::uint8_t buf[16];
  UdpSocket::ReceiveInfo info;
  EXPECT_EQ(receiver.ReceiveFrom(buf, sizeof buf, nullptr, &info), 5);
  EXPECT_EQ(info.interfaceIndex, lo);
  // An interface that does not exist is refused, not silently rerouted.
  EXPECT_FALSE(sender.SendTo("hello", BroadcastAddress(receiver.LocalPort()), 999999));
}
