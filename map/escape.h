// Escaping text from exports for each format written.
#ifndef ETRAIL_MAP_ESCAPE_H
#define ETRAIL_MAP_ESCAPE_H

#include <string>

// For HTML and SVG text and attribute values: & < > " ' as entities.
std::string htmlEscaped(const std::string &text);
// A JSON string with its quotes; < > & as \u escapes too, so that it may
// stand in a page; bytes below 0x20 and above 0x7E as \u00XX.
std::string jsonString(const std::string &text);
// A DOT quoted string with its quotes: " and \ escaped, bytes below 0x20
// dropped.
std::string dotString(const std::string &text);

// A file name stem for an area key (capitals), made only of a-z, 0-9,
// '.', '_' and '-' and never beginning with '.': the key in small letters,
// any other byte as '_', and then, when a byte was replaced, "-" and eight
// hexadecimal digits of a hash of the key. Callers still make stems unique.
std::string fileStem(const std::string &key);

#endif
