// Laying out an area's picture with Graphviz's dot program, found on PATH
// at run time and run through a ProgramRunner: the DOT text goes to its
// standard input and the SVG comes from its standard output.
#ifndef ETRAIL_MAP_LAYOUT_H
#define ETRAIL_MAP_LAYOUT_H

#include <cstddef>
#include <string>

#include "platform/program_runner.h"

// Areas with more links than this get no picture: dot takes minutes on
// them, and such a picture cannot be read anyway.
constexpr std::size_t kMaxLayoutLinks = 3000;
// A dot run that takes longer is stopped, and the area gets no picture.
constexpr int kLayoutSeconds = 60;
// All the pictures of one map together get at most this long; the areas
// laid out after it is spent get no picture.
constexpr int kPicturesSeconds = 600;
// Above this many links dot is told to spend less on its ranking and
// crossing minimisation: a dense area of 1000 links then takes seconds
// rather than minutes, in a picture not quite as tidy.
constexpr std::size_t kQuickLayoutLinks = 500;
// An SVG larger than this is not taken.
constexpr std::size_t kMaxPictureBytes = 64 << 20;

// Runs "dot -Tsvg" (quick: with the limits above) on dotText for at most
// seconds. True with the picture in svg; else false with why, and missing
// set when dot is not installed.
bool layOut(platform::ProgramRunner &runner, const std::string &dotText, bool quick, double seconds, std::string &svg,
            std::string &why, bool &missing);

#endif
