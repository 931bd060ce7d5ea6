# Writes OUTPUT, a C++ source holding each language's PO file as it is, for texts/Texts.cpp.
# Run by the build: cmake -DLANGUAGES=ru;en -DSOURCE_DIR=... -DOUTPUT=... -P EmbedCatalogues.cmake
cmake_minimum_required(VERSION 3.25)
set(delimiter "pp_po")
set(rows "")
foreach(code IN LISTS LANGUAGES)
  set(file ${SOURCE_DIR}/${code}.po)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "No catalogue ${file} for the language ${code}")
  endif()
  file(READ ${file} po)
  string(FIND "${po}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${file} holds the text )${delimiter}\", which ends the embedded string")
  endif()
  string(APPEND rows "    {\"${code}\", R\"${delimiter}(${po})${delimiter}\"},\n")
endforeach()
list(LENGTH LANGUAGES count)
file(CONFIGURE OUTPUT ${OUTPUT} CONTENT "// Made by the build from texts/*.po; edit those, not this.
#include \"texts/EmbeddedCatalogues.h\"

namespace texts {

const EmbeddedCatalogue kEmbeddedCatalogues[] = {
@rows@};
const std::size_t kEmbeddedCatalogueCount = @count@;

}  // namespace texts
" @ONLY)
