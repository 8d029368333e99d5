# The one list of what we ship of others: THIRD-PARTY-NOTICES on Linux,
# THIRD-PARTY-NOTICES.txt (CR LF) on Windows, made when the build is
# configured from the copyright files that Debian installs for each
# component, so that the text shipped is the text of the version built
# against.  Each component's block names the Debian packages its files come
# from; notices_test.py holds that list against the link maps and the
# compiler's dependency files of the programs we ship.
#
# A component, one variable each:
#   NAME      its name
#   LICENCE   its licence, as SPDX names it
#   USE       how our programs carry it
#   NOTICE    the package whose /usr/share/doc/<package>/copyright is its notice
#   PACKAGES  the packages whose files the programs are built from
#   EXTRA     licence texts its notice names by a Debian path, appended in full
#             where the programs go to a system that has no such path
#   PROGRAM   the program without which it is not in the build (the window:
#             a build without it has no Qt)

set(kNoticeComponents)
macro(zelvo_component id name licence notice)
  list(APPEND kNoticeComponents ${id})
  set(${id}_NAME "${name}")
  set(${id}_LICENCE "${licence}")
  set(${id}_NOTICE ${notice})
  cmake_parse_arguments(${id} "" "USE;PLATFORM;PROGRAM" "PACKAGES;EXTRA" ${ARGN})
endmacro()

zelvo_component(json "JSON for Modern C++ (nlohmann-json)" "MIT" nlohmann-json3-dev
  PACKAGES nlohmann-json3-dev
  USE "compiled into zelvo-dump from its headers (the JSON output)")
zelvo_component(mingw "MinGW-w64 runtime and winpthreads" "ZPL-2.1 AND MIT AND BSD-3-Clause AND LicenseRef-public-domain"
  mingw-w64-common
  PLATFORM windows
  PACKAGES mingw-w64-x86-64-dev mingw-w64-common
  USE "linked statically into every .exe: the C runtime start-up, its library, the import libraries of Windows' DLLs and the POSIX threads library (winpthreads)")
zelvo_component(gcc "GCC runtime libraries (libgcc, libstdc++)" "GPL-3.0-or-later WITH GCC-exception-3.1"
  gcc-mingw-w64-base
  PLATFORM windows
  PACKAGES gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix
  EXTRA /usr/share/common-licenses/GPL-3
  USE "linked statically into every .exe: the compiler's support library and the C++ standard library, under the GCC Runtime Library Exception, which lets programs compiled with GCC be shipped under licences of their own")
zelvo_component(gcc_linux "GCC runtime libraries (libgcc, libstdc++)" "GPL-3.0-or-later WITH GCC-exception-3.1"
  libstdc++6
  PLATFORM linux
  PACKAGES libstdc++-12-dev libgcc-12-dev
  USE "linked statically into zelvo-convert and zelvo-dump (so that a command starts without the loader binding the shared C++ runtime): the compiler's support library and the C++ standard library, under the GCC Runtime Library Exception, which lets programs compiled with GCC be shipped under licences of their own. The window, zelvo-convertor, uses Debian's shared libstdc++6")
zelvo_component(qt "Qt 6 (Qt Base: Core, Gui, Widgets)" "LGPL-3.0-only" libqt6core6
  PLATFORM linux
  PROGRAM zelvo-convertor
  PACKAGES qt6-base-dev libqt6core6 libqt6gui6 libqt6widgets6
  USE "linked dynamically by the window, zelvo-convertor: its shared libraries come from Debian's packages libqt6core6, libqt6gui6 and libqt6widgets6 and can be replaced by any compatible build of Qt 6. Their source is Debian's source package qt6-base of the same version (apt-get source qt6-base). The text of the LGPL-3 is /usr/share/common-licenses/LGPL-3")

# The upstream version in a Debian version: no epoch, no Debian revision,
# no repack suffix.
function(zelvo_upstream_version debian out)
  string(REGEX REPLACE "^[0-9]+:" "" v "${debian}")
  string(REGEX REPLACE "[-+~].*$" "" v "${v}")
  set(${out} "${v}" PARENT_SCOPE)
endfunction()

# Writes the notices for PLATFORM (linux or windows) to OUTPUT.
function(zelvo_third_party_notices platform output)
  find_program(DPKG_QUERY dpkg-query REQUIRED)
  set(rule "========================================================================")
  set(summary "")
  set(blocks "")
  foreach(id ${kNoticeComponents})
    if(DEFINED ${id}_PLATFORM AND NOT ${id}_PLATFORM STREQUAL platform)
      continue()
    endif()
    if(DEFINED ${id}_PROGRAM AND NOT TARGET ${${id}_PROGRAM})
      continue()
    endif()
    execute_process(COMMAND ${DPKG_QUERY} -W -f=\${Version} ${${id}_NOTICE}
                    OUTPUT_VARIABLE debian RESULT_VARIABLE rc ERROR_QUIET)
    set(copyright /usr/share/doc/${${id}_NOTICE}/copyright)
    if(NOT rc EQUAL 0 OR debian STREQUAL "" OR NOT EXISTS ${copyright})
      message(FATAL_ERROR "${${id}_NAME}: Debian's ${${id}_NOTICE} is not installed; "
                          "scripts/install-deps.sh installs it")
    endif()
    zelvo_upstream_version("${debian}" version)
    file(READ ${copyright} notice)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${copyright})
    foreach(extra ${${id}_EXTRA})
      file(READ ${extra} text)
      string(APPEND notice "\n${rule}\n${extra}, named above:\n\n${text}")
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${extra})
    endforeach()
    string(REGEX REPLACE "\n+$" "" notice "${notice}")
    string(APPEND notice "\n")
    list(JOIN ${id}_PACKAGES ", " packages)
    string(APPEND summary "  ${${id}_NAME} ${version} (${${id}_LICENCE})\n")
    string(APPEND blocks "\n${rule}\n"
                         "Component: ${${id}_NAME}\n"
                         "Version: ${version}\n"
                         "Licence: ${${id}_LICENCE}\n"
                         "Use: ${${id}_USE}\n"
                         "Debian packages: ${packages}\n"
                         "Notice: ${copyright} of Debian's ${${id}_NOTICE} ${debian}\n"
                         "${rule}\n\n${notice}")
  endforeach()
  string(CONCAT text "Zelvo Convertor ${PROJECT_VERSION}: software of others that it ships or uses\n\n"
           "Zelvo Convertor itself is under the MIT licence (LICENSE). Its programs\n"
           "contain or use these components, each under its own licence; the full\n"
           "notice of each follows.\n\n${summary}${blocks}")
  if(platform STREQUAL windows)
    string(REPLACE "\n" "\r\n" text "${text}")
  endif()
  # Written only when it changed, so that a new configure run does not
  # remake the packages.
  file(WRITE ${output}.new "${text}")
  file(COPY_FILE ${output}.new ${output} ONLY_IF_DIFFERENT)
  file(REMOVE ${output}.new)
endfunction()
