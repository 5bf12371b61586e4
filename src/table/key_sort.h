// The sort of the element list: an MSD radix sort on the key prefixes, in
// place, that carries on past the bytes that tied keys share.
#pragma once

#include "table/element_list.h"

namespace vardeln {

// Puts the elements in key order, elements with equal keys in file order.
// Each element keeps the prefix of its own key.
void sort_elements(element_list& list, const char* text);

}  // namespace vardeln
