/*
 * Turns text into forms that HTML, JSON and DOT files can hold, and an area key into a file name
 * stem. Each function walks its input byte by byte into a new string. None keeps state between
 * calls, so threads may run them at once.
 */
#include "map/escape.h"

#include <cstdint>
#include <cstdio>

std::string htmlEscaped(const std::string &text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string jsonString(const std::string &text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c > 0x7E || c == '<' || c == '>' || c == '&') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\u%04x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string dotString(const std::string &text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c < 0x20) continue;
    if (c == '"' || c == '\\') out += '\\';
    out += static_cast<char>(c);
  }
  return out + "\"";
}

std::string fileStem(const std::string &key) {
  std::string stem;
  bool replaced = false;
  for (unsigned char c : key) {
    char small = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    bool kept = (small >= 'a' && small <= 'z') || (small >= '0' && small <= '9') || small == '_' || small == '-' ||
                (small == '.' && !stem.empty());
    replaced |= !kept;
    stem += kept ? small : '_';
  }
  if (!replaced) return stem;
  std::uint32_t hash = 2166136261u;  // FNV-1a
  // Taken over the key and not the stem, so "A+B" and "A*B", both a_b by now, still get different
  // suffixes.
  for (unsigned char c : key) hash = (hash ^ c) * 16777619u;
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "-%08x", static_cast<unsigned>(hash));
  return stem + suffix;
}
