// An area's links as a Graphviz picture, "%d.dot" beside its report.
#ifndef ETRAIL_TREE_GRAPH_H
#define ETRAIL_TREE_GRAPH_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "linkdb/area.h"
#include "platform/file_system.h"

// The DOT text of the links: one edge per link, from sender
// to receiver, labelled with its age in days on the day today; used holds
// a flag per link, set for those the report's tree placed, which are drawn
// bold, the others dashed; links seen today are blue. The systems are
// named net/node, the root first and marked, then the others by net and
// node; the edges go in four groups (placed and seen today, not placed and
// seen today, placed, not placed), each under a line of its defaults, and
// within a group by sender, then receiver, then list order, a twin of the
// edge before left out; those seen today go one line per sender. tag is in
// code page 437 and written in UTF-8.
std::string graphText(const char *tag, const NetNode &root, const std::vector<Link> &links,
                      const std::vector<char> &used, std::uint32_t today);

// The most bytes that graphText of links links and a tag of tagBytes
// bytes takes, in text mode.
std::uint64_t mostGraphBytes(std::size_t links, std::size_t tagBytes);

// Writes the area's graphText on the day today to "%d.dtn", which replaces "%d.dot" only
// when written whole; a picture that cannot be written is skipped silently.
// A link that may not be followed is said in notices (null: on standard
// error).
void writeGraph(platform::FileSystem &files, std::uint32_t today, const Area &area, const NetNode &root,
                const std::vector<char> &used, std::string *notices = nullptr);

#endif
