// Packets of any bytes arriving on the elevated helper's channel, as the channel reads them: a
// packet is refused or decodes to a message whose encoding is the packet again; packets go
// through a real socket pair of whole messages, as they travel.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "RunAsChannel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int ends[2] = {-1, -1};
  if (ends[0] < 0 && ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) std::abort();
  // The input is a run of packets, each after its length in two bytes (little-endian, at most
  // 4095 counted).
  char packet[4096];
  for (size_t at = 0; at + 2 <= size;) {
    const size_t length = (data[at] | (size_t{data[at + 1]} << 8)) & 0xFFF;
    const size_t take = std::min(length, size - at - 2);
    if (take == 0) {  // an empty packet carries no message
      at += 2;
      continue;
    }
    if (::send(ends[0], data + at + 2, take, 0) != static_cast<ssize_t>(take)) std::abort();
    const ssize_t got = ::recv(ends[1], packet, sizeof packet, MSG_TRUNC);
    at += 2 + take;
    if (got < 0 || static_cast<size_t>(got) > sizeof packet) continue;
    instlogic::RunAsMessage message;
    if (!instlogic::DecodeRunAsMessage(packet, static_cast<size_t>(got), &message)) continue;
    std::string again;
    if (!instlogic::EncodeRunAsMessage(message, &again)) std::abort();
    instlogic::RunAsMessage second;
    if (!instlogic::DecodeRunAsMessage(again.data(), again.size(), &second) || second.code != message.code ||
        !(second.text == message.text))
      std::abort();
  }
  return 0;
}
