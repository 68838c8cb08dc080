// Laying out an area's picture with Graphviz's dot program, found on PATH
// at run time.
#ifndef ETRAIL_MAP_LAYOUT_H
#define ETRAIL_MAP_LAYOUT_H

#include <cstddef>
#include <string>

// Areas with more links than this get no picture: dot takes minutes on
// them, and such a picture cannot be read anyway.
constexpr std::size_t kMaxLayoutLinks = 3000;
// A dot run that takes longer is stopped, and the area gets no picture.
constexpr int kLayoutSeconds = 60;

// Runs "dot -Tsvg -o svgPath dotPath". False with why set when no picture
// was made; missing is set when dot is not installed.
bool layOut(const std::string &dotPath, const std::string &svgPath, std::string &why, bool &missing);

#endif
