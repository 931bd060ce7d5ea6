# The C library's Debian packages beside the tools' own: libkelvarion-pp1 (the runtime library),
# libkelvarion-pp-dev (header, link, static library, pkg-config and CMake files, the manual
# page) and python3-kelvarion-pp (the module). Included by packaging/CMakeLists.txt with
# PP_PACKAGE=ON; `out`, `share` and the changelog come from there.

set(pp_runtime_package libkelvarion-pp1)
set(pp_dev_package libkelvarion-pp-dev)
set(pp_python_package python3-kelvarion-pp)
set(pp_header ${CMAKE_SOURCE_DIR}/include/kelvarion/pp.h)
get_target_property(pp_library_version kelvarion-pp VERSION)

# Every package has its copyright and changelog in its own folder, as Debian asks.
foreach(package ${pp_runtime_package} ${pp_dev_package} ${pp_python_package})
  if(package STREQUAL pp_runtime_package)
    set(component kpp-runtime)
  elseif(package STREQUAL pp_dev_package)
    set(component kpp-dev)
  else()
    set(component python)
  endif()
  install(FILES ${out}/changelog.gz copyright DESTINATION ${share}/doc/${package} COMPONENT ${component})
endforeach()

# The API's manual page from the header's comments, and a link to it under each function's
# name, so that `man kpp_open` finds it.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
string(TIMESTAMP pp_man_date "%Y-%m-%d" UTC)
add_custom_command(
  OUTPUT ${out}/kelvarion-pp.3.gz
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/api_manpage.py ${pp_header} ${pp_library_version}
          ${pp_man_date} ${out}/kelvarion-pp.3
  COMMAND gzip -9n -f ${out}/kelvarion-pp.3
  DEPENDS ${pp_header} api_manpage.py
  COMMENT "Manual page for the C library")
list(APPEND library_files ${out}/kelvarion-pp.3.gz)
install(FILES ${out}/kelvarion-pp.3.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT kpp-dev)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${pp_header})
file(STRINGS ${pp_header} pp_declarations REGEX "^KPP_API .*kpp_[a-z0-9_]+\\(")
file(MAKE_DIRECTORY ${out}/man3)
foreach(declaration ${pp_declarations})
  string(REGEX MATCH "kpp_[a-z0-9_]+\\(" function "${declaration}")
  string(REPLACE "(" "" function "${function}")
  file(CREATE_LINK kelvarion-pp.3.gz ${out}/man3/${function}.3.gz SYMBOLIC)
  install(FILES ${out}/man3/${function}.3.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT kpp-dev)
endforeach()

# The runtime package's control files: the symbols its users' packages depend on, each with the
# version it came in (checked against the library when the package is built: a symbol gone or
# one missing from the file stops it), and the trigger that runs ldconfig once per dpkg run.
add_custom_command(
  OUTPUT ${out}/kpp-runtime/symbols
  COMMAND ${CMAKE_COMMAND} -E make_directory ${out}/kpp-runtime
  COMMAND dpkg-gensymbols -p${pp_runtime_package} -v${PROJECT_VERSION} -e$<TARGET_FILE:kelvarion-pp>
          -I${CMAKE_CURRENT_SOURCE_DIR}/${pp_runtime_package}.symbols -O${out}/kpp-runtime/symbols -c4 -q
  DEPENDS kelvarion-pp ${pp_runtime_package}.symbols
  WORKING_DIRECTORY ${out}
  COMMENT "Symbols of ${pp_runtime_package}, checked against the library")
list(APPEND library_files ${out}/kpp-runtime/symbols)
file(WRITE ${out}/kpp-runtime/triggers "activate-noawait ldconfig\n")

macro(pp_library_packages)
  list(APPEND CPACK_COMPONENTS_ALL kpp-runtime kpp-dev python)
  # The programs link the core themselves and never load the library: no Depends. Depot
  # scripts beside pp_ctl may want the module.
  set(CPACK_DEBIAN_TOOLS_PACKAGE_SUGGESTS ${pp_python_package})

  set(CPACK_DEBIAN_KPP-RUNTIME_PACKAGE_NAME ${pp_runtime_package})
  set(CPACK_DEBIAN_KPP-RUNTIME_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_KPP-RUNTIME_DESCRIPTION
"Kelvarion passenger counter protocol library
A C library that speaks the protocol of Kelvarion infrared passenger
counters: it opens a counter through its USB converter, an RS485 converter
or a serial port, reads its identity, settings and counts, writes settings
with a read-back and scans an RS485 bus.

This package holds the shared library.")
  set(CPACK_DEBIAN_KPP-RUNTIME_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_KPP-RUNTIME_PACKAGE_DEPENDS "")
  set(CPACK_DEBIAN_KPP-RUNTIME_PACKAGE_CONTROL_EXTRA ${out}/kpp-runtime/symbols ${out}/kpp-runtime/triggers)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  # A program built against any 1.x runs with a later one: the SONAME's promise.
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

  set(CPACK_DEBIAN_KPP-DEV_PACKAGE_NAME ${pp_dev_package})
  set(CPACK_DEBIAN_KPP-DEV_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_KPP-DEV_DESCRIPTION
"Kelvarion passenger counter protocol library - development files
A C library that speaks the protocol of Kelvarion infrared passenger
counters.

This package holds the header, the static library, the files for
pkg-config and CMake's find_package, and the manual page kelvarion-pp(3).")
  # The static library links libudev.
  set(CPACK_DEBIAN_KPP-DEV_PACKAGE_DEPENDS "${pp_runtime_package} (= ${PROJECT_VERSION}), libudev-dev")

  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME ${pp_python_package})
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION
"Kelvarion passenger counter protocol library - Python 3 module
A module for depot scripts that reads the identity, settings and counts of
Kelvarion infrared passenger counters, writes their settings and scans an
RS485 bus, through the C library libkelvarion-pp.")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "${pp_runtime_package} (>= ${PROJECT_VERSION}), python3")
endmacro()
