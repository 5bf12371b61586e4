// The debug trace: how each element line found its place in the list.
//
// The list is sorted in one go, but the trace tells the story of inserting
// the element lines one by one, in file order, each in front of the first
// element whose key is greater: at level 1 the key and the placement of each
// line, at level 2 also every element that the insertion walk visited.
#pragma once

#include "system/output.h"
#include "table/element_list.h"

namespace vardeln {

// Writes the trace of the sorted list at debug_level 1 or 2.
void write_trace(const element_list& list, const char* text, int debug_level, output& out);

}  // namespace vardeln
