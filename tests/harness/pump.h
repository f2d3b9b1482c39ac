// The pump that moves the bytes of a run's pipes or terminal.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace harness {

// Moves bytes between this process and a running child without deadlock:
// feeds one descriptor from a text and collects others into texts, serving
// whichever is ready. A descriptor is dropped once it is done (a fed one
// when all is written or its reader has gone, a collected one at its end or
// on an error), and closed then if the pump owns it.
class Pump {
 public:
  Pump() = default;
  Pump(const Pump&) = delete;
  Pump& operator=(const Pump&) = delete;
  ~Pump() {
    for (End& end : ends_) Drop(end);
  }

  // Owns fd, and closes it at once when there is nothing to feed; data
  // must outlive the pump.
  void Feed(int fd, const std::string& data) {
    if (fd < 0) return;
    if (data.empty()) {
      close(fd);
      return;
    }
    fcntl(fd, F_SETFL, O_NONBLOCK);
    ends_.push_back({fd, true, &data, nullptr});
  }

  void Collect(int fd, std::string* into, bool owned = true) {
    if (fd >= 0) ends_.push_back({fd, owned, nullptr, into});
  }

  bool Done() const {
    for (const End& end : ends_) {
      if (end.fd >= 0) return false;
    }
    return true;
  }

  // Waits up to timeout_ms for a descriptor to be ready and serves each
  // ready one once; false when none was ready in time.
  bool Step(int timeout_ms) {
    std::vector<pollfd> fds;
    std::vector<End*> ready;
    for (End& end : ends_) {
      if (end.fd < 0) continue;
      fds.push_back({end.fd, static_cast<short>(end.data ? POLLOUT : POLLIN), 0});
      ready.push_back(&end);
    }
    if (poll(fds.data(), fds.size(), timeout_ms) <= 0) return false;
    for (size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].revents) Serve(*ready[i]);
    }
    return true;
  }

 private:
  struct End {
    int fd;
    bool owned;
    const std::string* data;  // what to feed, or nil
    std::string* into;        // where to collect, or nil
    size_t fed = 0;
  };

  static void Drop(End& end) {
    if (end.fd >= 0 && end.owned) close(end.fd);
    end.fd = -1;
  }

  static void Serve(End& end) {
    if (end.data) {
      ssize_t w = write(end.fd, end.data->data() + end.fed,
                        end.data->size() - end.fed);
      if (w > 0) end.fed += w;
      if ((w < 0 && errno != EAGAIN) || end.fed == end.data->size()) Drop(end);
      return;
    }
    char buffer[65536];
    ssize_t r = read(end.fd, buffer, sizeof buffer);
    if (r > 0) {
      end.into->append(buffer, r);
    } else {
      Drop(end);
    }
  }

  std::vector<End> ends_;
};

}  // namespace harness
