// RawTestServer: a hostile HTTP peer on 127.0.0.1 for tests. Each connection's request head is
// read, then a behaviour function writes whatever bytes it likes to the socket (garbage, slow
// drips, endless headers) and the connection is closed. Header-only; one serving thread,
// connections served one after another.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace korvane::http::testing {

class RawTestServer {
 public:
  // Writes to the connection; false once the peer is gone or the server stops.
  class Peer {
   public:
    Peer(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}
    bool send(std::string_view data) {
      while (!data.empty()) {
        if (stopping_) return false;
        pollfd p = {fd_, POLLOUT, 0};
        if (::poll(&p, 1, 100) == 0) continue;
        ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<size_t>(n));
      }
      return true;
    }
    // Sends data, then the same piece again until total bytes have gone.
    bool send_repeated(std::string_view piece, size_t total) {
      std::string block;
      while (block.size() < 64 * 1024) block += piece;
      for (size_t sent = 0; sent < total; sent += block.size())
        if (!send(std::string_view(block).substr(0, std::min(block.size(), total - sent))))
          return false;
      return true;
    }
    bool pause(int ms) {
      auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
      while (std::chrono::steady_clock::now() < end) {
        if (stopping_) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      return true;
    }
    std::string request;  // the request head as it arrived

   private:
    int fd_;
    const std::atomic<bool>& stopping_;
  };
  using Behaviour = std::function<void(Peer&)>;

  explicit RawTestServer(Behaviour behaviour) : behaviour_(std::move(behaviour)) {}
  ~RawTestServer() { stop(); }
  RawTestServer(const RawTestServer&) = delete;
  RawTestServer& operator=(const RawTestServer&) = delete;

  bool start() {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_fd_, 16) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return false;
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
    return true;
  }

  void stop() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    thread_.join();
    ::close(listen_fd_);
  }

  int port() const { return port_; }
  int connections() const { return connections_; }

 private:
  void serve() {
    while (!stopping_) {
      pollfd p = {listen_fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ++connections_;
      Peer peer(fd, stopping_);
      read_head(fd, &peer.request);
      behaviour_(peer);
      ::shutdown(fd, SHUT_WR);
      ::close(fd);
    }
  }

  void read_head(int fd, std::string* raw) {
    while (raw->find("\r\n\r\n") == std::string::npos && !stopping_) {
      pollfd p = {fd, POLLIN, 0};
      if (::poll(&p, 1, 2000) <= 0) return;
      char buf[4096];
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return;
      raw->append(buf, static_cast<size_t>(n));
    }
  }

  Behaviour behaviour_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

}  // namespace korvane::http::testing
