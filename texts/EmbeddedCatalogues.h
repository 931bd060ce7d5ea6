// The catalogues compiled into the programs: the build makes their table from texts/*.po.
#pragma once

#include <cstddef>

namespace texts {

// A language's code and its catalogue's text, as its PO file holds it.
struct EmbeddedCatalogue {
    const char* code;
    const char* po;
};
extern const EmbeddedCatalogue kEmbeddedCatalogues[];
extern const std::size_t kEmbeddedCatalogueCount;

}  // namespace texts
