// Charset: the character set that reports and the log are written in.
// The program's texts are code page 437 bytes (the line-drawing characters
// and the log's mark among them); a sysop whose terminal shows UTF-8 or
// plain ASCII may have them written in that instead.
#ifndef ETRAIL_LIB_CHARSET_H
#define ETRAIL_LIB_CHARSET_H

#include <cstddef>
#include <string>

enum class Charset {
  kCp437,  // the bytes as they are
  kUtf8,   // every byte above 0x7F as the UTF-8 of its code page 437 character
  kAscii,  // the line drawing as | + ` -, every other byte above 0x7F as ?
};

// The charset of a configuration value ("CP437", "UTF-8" or "UTF8",
// "ASCII", letter case aside); false for any other name.
bool charsetNamed(const char *name, Charset &charset);

// Appends the code page 437 text of n bytes to out in charset.
void appendInCharset(std::string &out, const char *text, std::size_t n, Charset charset);

#endif
