// PacketParser: reads and parses one file of the scan (a packet, or with
// Bundles a bundle's packet members) into a ScannedFile.
#ifndef ETRAIL_LINKDB_PACKET_PARSER_H
#define ETRAIL_LINKDB_PACKET_PARSER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "linkdb/area_table.h"
#include "linkdb/bundle.h"
#include "linkdb/merge_method.h"
#include "linkdb/packet_file.h"
#include "linkdb/path_lines.h"
#include "linkdb/scan_input.h"
#include "linkdb/scanned_file.h"

// The scan's input, the areas and the tag table are only read, so parsers on
// several threads may parse at once, each used by one thread at a time
// and holding its buffers from one file to the next.
class PacketParser {
 public:
  // directory: of the scan's files, ending in a separator (or empty).
  PacketParser(const ScanInput &in, const AreaTable &areas, const MergeMethod &merge, const std::string &directory);
  PacketParser(const PacketParser &) = delete;
  PacketParser &operator=(const PacketParser &) = delete;

  // Parses the file name of the directory into out, emptied first.
  void parse(const std::string &name, ScannedFile &out);

 private:
  enum class Walk { kWhole, kCut };
  Walk readMessages(BlockSource &blocks, const std::string &name, ScannedFile &out);
  // place: the area's in the run's areas.
  void takeMessage(Area &area, std::uint32_t place, char *text, std::size_t length, const std::string &name,
                   ScannedFile &out);
  void readPacket(const std::string &name, ScannedFile &out);
  void readBundle(const std::string &name, ScannedFile &out);
  void groupByArea(ScannedFile &out);
  void readMember(const std::string &bundle, const Bundle::Member &member, ScannedFile &out);

  const ScanInput &in_;
  const AreaTable &areas_;
  const MergeMethod &merge_;
  const std::string directory_;
  const NetNode *const own_;  // in inbound mode, where every PATH ends
  PacketFile file_;
  PathLines pathLines_;
  std::unique_ptr<char[]> head_;  // the start of a text too long to be held
  // Per area of the run, where the file being parsed keeps its messages:
  // out.areas[messages] when file is the file's serial.
  struct AreaSlot {
    std::uint64_t file = 0;
    std::uint32_t messages = 0;
  };
  std::vector<AreaSlot> areaSlots_;
  std::uint64_t fileSerial_ = 0;
  // Of each message of the file being parsed, its place in out.areas.
  std::vector<std::uint32_t> messageAreas_;
  // groupByArea's room, kept from one file to the next.
  std::vector<ScannedFile::Message> grouped_;
  std::vector<std::uint32_t> areaNext_;
};

#endif
