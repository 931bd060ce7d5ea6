# Header-only libraries that the cross build takes from the host: each from a folder that holds
# it alone, since the rest of /usr/include is the host's C library and must not shadow MinGW's.
if(NOT CMAKE_CROSSCOMPILING)
  return()
endif()
set(PP_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${PP_HOST_HEADERS})
if(EXISTS /usr/include/nlohmann/json.hpp AND NOT EXISTS ${PP_HOST_HEADERS}/nlohmann)
  file(CREATE_LINK /usr/include/nlohmann ${PP_HOST_HEADERS}/nlohmann SYMBOLIC)
endif()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${PP_HOST_HEADERS})
