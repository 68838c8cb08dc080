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
// Above this many links dot is told to spend less on its ranking and
// crossing minimisation: a dense area of 1000 links then takes seconds
// rather than minutes, in a picture not quite as tidy.
constexpr std::size_t kQuickLayoutLinks = 500;

// Runs "dot -Tsvg -o svgPath dotPath" (quick: with the limits above). False
// with why set when no picture was made; missing is set when dot is not
// installed.
bool layOut(const std::string &dotPath, const std::string &svgPath, bool quick, std::string &why, bool &missing);

#endif
