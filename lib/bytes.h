// Little-endian numbers in byte buffers: the byte order of every binary
// file the program and the message library read and write.
#ifndef ETRAIL_LIB_BYTES_H
#define ETRAIL_LIB_BYTES_H

#include <cstdint>

inline std::uint16_t get16(const unsigned char *p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

inline std::uint32_t get32(const unsigned char *p) {
  return static_cast<std::uint32_t>(get16(p)) | static_cast<std::uint32_t>(get16(p + 2)) << 16;
}

inline void put16(unsigned char *p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v & 0xFF);
  p[1] = static_cast<unsigned char>(v >> 8);
}

inline void put32(unsigned char *p, std::uint32_t v) {
  put16(p, static_cast<std::uint16_t>(v & 0xFFFF));
  put16(p + 2, static_cast<std::uint16_t>(v >> 16));
}

#endif
