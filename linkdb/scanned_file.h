// ScannedFile: what one file of the scan's list gave, parsed on any thread
// and taken in name order on the run's.
#ifndef ETRAIL_LINKDB_SCANNED_FILE_H
#define ETRAIL_LINKDB_SCANNED_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "linkdb/area.h"
#include "linkdb/packet_file.h"
#include "platform/file_system.h"

// Each on cache lines of its own: the files of a window are filled by
// several threads at once.
struct alignas(64) ScannedFile {
  // A packet file, a packet member of a bundle, or a bundle's note, in the
  // order read.
  struct Packet {
    std::string member;  // of a bundle's member: its name
    // A note of a bundle's own: reason tells what was not read (a member
    // skipped, the bundle failed); empty when the bundle was read to its end.
    bool note = false;
    std::string reason;
    PacketFile::Packet kind = PacketFile::Packet::kSound;
    int messagesRead = 0;  // messages read whole
    std::string log;       // its log entries, each ending with a newline
    // Of a sound packet: whether its messages ended with the closing zero
    // word, nothing but zero bytes behind it (else it was cut short or
    // holds what cannot be read), and, of a packet file, how the file
    // ended and its identity then.
    bool whole = true;
    PacketFile::Ending ending = PacketFile::Ending::kIntact;
    platform::FileIdentity identity;
  };
  // A message of a configured area whose PATH gave links: links[first],
  // and count links after it (a PATH text gives fewer than 2^31).
  struct Message {
    std::uint32_t first;
    std::uint32_t count : 31;
    std::uint32_t mayLoop : 1;  // LoopRecorder::mayShowLoop of its links
  };
  static_assert(sizeof(Message) == 8, "two windows hold a message each for every PATH");
  // The messages of one area, messages[first] and count messages after
  // it, in the order read; links counts their links.
  struct AreaMessages {
    Area *area;
    std::uint32_t areaPlace;  // in the run's areas
    std::uint32_t first;
    std::uint32_t count;
    std::size_t links;
  };

  std::vector<Packet> packets;
  std::vector<Message> messages;    // each area's together, in areas' order
  std::vector<AreaMessages> areas;  // in the order of their first messages
  std::vector<LinkPair> links;  // all seen on the run's day

  void clear() {
    packets.clear();
    messages.clear();
    areas.clear();
    links.clear();
  }
};

#endif
