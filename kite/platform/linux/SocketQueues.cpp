#include "kite/platform/linux/SocketQueues.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace kite {

namespace {

// What the TCP socket at `peer`, connected to `local`, holds unread, when that socket is on
// this machine: the system's socket monitor looks it up by its addresses.
std::optional<uint32_t> peerReceiveQueue(const sockaddr_storage& local,
                                         const sockaddr_storage& peer) {
  struct {
    nlmsghdr header;
    inet_diag_req_v2 body;
  } request{};
  request.header.nlmsg_len = sizeof(request);
  request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  request.header.nlmsg_flags = NLM_F_REQUEST;
  request.body.sdiag_family = uint8_t(local.ss_family);
  request.body.sdiag_protocol = IPPROTO_TCP;
  request.body.idiag_states = ~0u;
  inet_diag_sockid& id = request.body.id;
  // The peer's socket, whose own address is the source.
  if (local.ss_family == AF_INET) {
    const auto& from = reinterpret_cast<const sockaddr_in&>(peer);
    const auto& to = reinterpret_cast<const sockaddr_in&>(local);
    id.idiag_sport = from.sin_port;
    id.idiag_dport = to.sin_port;
    std::memcpy(id.idiag_src, &from.sin_addr, sizeof(from.sin_addr));
    std::memcpy(id.idiag_dst, &to.sin_addr, sizeof(to.sin_addr));
  } else {
    const auto& from = reinterpret_cast<const sockaddr_in6&>(peer);
    const auto& to = reinterpret_cast<const sockaddr_in6&>(local);
    id.idiag_sport = from.sin6_port;
    id.idiag_dport = to.sin6_port;
    std::memcpy(id.idiag_src, &from.sin6_addr, sizeof(from.sin6_addr));
    std::memcpy(id.idiag_dst, &to.sin6_addr, sizeof(to.sin6_addr));
  }
  id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

  const int monitor = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (monitor < 0) return std::nullopt;
  std::optional<uint32_t> unread;
  // The answer is queued before the request's send returns.
  alignas(nlmsghdr) char answer[4096];
  if (::send(monitor, &request, sizeof(request), 0) == ssize_t(sizeof(request))) {
    const ssize_t size = ::recv(monitor, answer, sizeof(answer), MSG_DONTWAIT);
    const auto* header = reinterpret_cast<const nlmsghdr*>(answer);
    if (size > 0 && NLMSG_OK(header, size_t(size)) && header->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
        header->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
      unread = static_cast<const inet_diag_msg*>(NLMSG_DATA(header))->idiag_rqueue;
    }
  }
  ::close(monitor);
  return unread;
}

}  // namespace

std::optional<uint64_t> unreadOutput(int fd) {
  int queued = 0;
  if (::ioctl(fd, SIOCOUTQ, &queued) != 0 || queued < 0) return std::nullopt;
  sockaddr_storage local{};
  sockaddr_storage peer{};
  socklen_t localSize = sizeof(local);
  socklen_t peerSize = sizeof(peer);
  int protocol = 0;
  socklen_t protocolSize = sizeof(protocol);
  // Read after the socket's own queue: a byte that leaves it meanwhile is in the peer's.
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
      ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0 ||
      (local.ss_family != AF_INET && local.ss_family != AF_INET6) ||
      ::getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &protocolSize) != 0 ||
      protocol != IPPROTO_TCP) {
    return uint64_t(queued);
  }
  return uint64_t(queued) + peerReceiveQueue(local, peer).value_or(0);
}

}  // namespace kite
