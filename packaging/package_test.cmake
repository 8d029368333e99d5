# Builds the Debian packages as make package does (packaging/build-deb.sh:
# the source package, the binary package and its -dbgsym, all passed by
# lintian at its pedantic level), installs the binary package with dpkg into a
# scratch root, checks every file it put there, and runs the package's own
# test (debian/tests) on the programs of that root.
#   cmake -DSOURCE_DIR=... -DBUILD_DIR=... -DWINDOW=ON|OFF -DICON_SIZES=16x16,...,scalable
#         -DAPP_ID=... -DNOTICES=... -DJOBS=n -P package_test.cmake
cmake_minimum_required(VERSION 3.25)
set(scratch ${BUILD_DIR}/package-test)
file(REMOVE_RECURSE ${scratch})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${rc}):\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

run(${SOURCE_DIR}/packaging/build-deb.sh ${SOURCE_DIR} ${scratch} ${JOBS})
file(GLOB debs ${scratch}/zelvo-convertor_*.deb)
file(GLOB dbgsyms ${scratch}/zelvo-convertor-dbgsym_*.deb)
file(GLOB sources ${scratch}/zelvo-convertor_*.dsc)
list(LENGTH debs n)
list(LENGTH dbgsyms n_dbgsym)
list(LENGTH sources n_source)
if(NOT n EQUAL 1 OR NOT n_dbgsym EQUAL 1 OR NOT n_source EQUAL 1)
  message(FATAL_ERROR "expected one source package, one package and its -dbgsym, found: "
                      "${sources} ${debs} ${dbgsyms}")
endif()

run(dpkg-deb -I ${debs})
foreach(field "Package: zelvo-convertor" "Depends:.*libc6" "Depends:.*libqt6widgets6"
              "Recommends: fonts-" "Homepage: https://" "--salvage")
  if(NOT out MATCHES "${field}")
    message(FATAL_ERROR "the control file lacks ${field}:\n${out}")
  endif()
endforeach()
run(dpkg-deb -f ${debs} Version)
string(STRIP "${out}" version)
if(NOT version MATCHES "^([0-9.]+)-[0-9]+$")
  message(FATAL_ERROR "the package's version ${version} has no Debian revision")
endif()
set(upstream_version ${CMAKE_MATCH_1})

# The debug symbols of each program, by its build ID.
set(root ${scratch}/root)
run(dpkg-deb -x ${dbgsyms} ${scratch}/dbgsym)
file(GLOB_RECURSE debug_files RELATIVE ${scratch}/dbgsym ${scratch}/dbgsym/usr/lib/debug/.build-id/*.debug)
set(programs zelvo-convert zelvo-dump)
if(WINDOW)
  list(APPEND programs zelvo-convertor)
endif()
run(dpkg-deb -x ${debs} ${scratch}/unpacked)
foreach(program ${programs})
  run(readelf -n ${scratch}/unpacked/usr/bin/${program})
  if(NOT out MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
    message(FATAL_ERROR "${program} has no build ID")
  endif()
  set(wanted usr/lib/debug/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug)
  if(NOT wanted IN_LIST debug_files)
    message(FATAL_ERROR "the -dbgsym package has no ${wanted} for ${program}: ${debug_files}")
  endif()
endforeach()

# Installed as dpkg installs it, into a root of its own with its own empty
# package database; the libraries it depends on are the system's.
file(MAKE_DIRECTORY ${root}/var/lib/dpkg/info ${root}/var/lib/dpkg/updates)
file(TOUCH ${root}/var/lib/dpkg/status)
run(dpkg --root=${root} --log=/dev/null --force-depends --force-not-root -i ${debs})

set(doc usr/share/doc/zelvo-convertor)
set(man usr/share/man/man1)
set(expected
  usr/bin/zelvo-convert usr/bin/zelvo-dump
  usr/share/applications/${APP_ID}.desktop usr/share/metainfo/${APP_ID}.metainfo.xml
  usr/share/mime/packages/${APP_ID}.xml
  ${doc}/copyright ${doc}/changelog.gz ${doc}/changelog.Debian.gz ${doc}/README.md.gz
  ${doc}/THIRD-PARTY-NOTICES ${man}/zelvo-convert.1.gz ${man}/zelvo-dump.1.gz
  usr/share/lintian/overrides/zelvo-convertor)
foreach(name sample damaged)
  foreach(ext ndx alb sng)
    list(APPEND expected ${doc}/examples/${name}.${ext})
  endforeach()
endforeach()
if(WINDOW)
  list(APPEND expected usr/bin/zelvo-convertor ${man}/zelvo-convertor.1.gz)
endif()
string(REPLACE "," ";" icon_sizes "${ICON_SIZES}")
foreach(size ${icon_sizes})
  if(size STREQUAL scalable)
    list(APPEND expected usr/share/icons/hicolor/scalable/apps/zelvo-convertor.svg)
  else()
    list(APPEND expected usr/share/icons/hicolor/${size}/apps/zelvo-convertor.png)
  endif()
endforeach()
file(GLOB_RECURSE installed RELATIVE ${root} ${root}/usr/*)
list(SORT expected)
list(SORT installed)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "the package installed\n  ${installed}\ninstead of\n  ${expected}")
endif()

# Each icon is as large as its folder says.
foreach(size ${icon_sizes})
  if(size STREQUAL scalable)
    file(READ ${root}/usr/share/icons/hicolor/scalable/apps/zelvo-convertor.svg svg)
    if(NOT svg MATCHES "^<svg xmlns=\"http://www.w3.org/2000/svg\" [^>]*viewBox=\"0 0 32 32\"")
      message(FATAL_ERROR "the scalable icon is no SVG of the 32 x 32 drawing")
    endif()
    continue()
  endif()
  string(REGEX REPLACE "x.*" "" side ${size})
  file(READ ${root}/usr/share/icons/hicolor/${size}/apps/zelvo-convertor.png header LIMIT 24 HEX)
  math(EXPR side_hex "${side}" OUTPUT_FORMAT HEXADECIMAL)
  string(REGEX REPLACE "^0x" "" side_hex ${side_hex})
  string(LENGTH "${side_hex}" n)
  math(EXPR pad "8 - ${n}")
  string(REPEAT "0" ${pad} zeros)
  set(dimension "${zeros}${side_hex}")
  if(NOT header MATCHES "^89504e470d0a1a0a0000000d49484452${dimension}${dimension}$")
    message(FATAL_ERROR "the ${size} icon is no PNG of that size: ${header}")
  endif()
endforeach()

# The desktop entry and the AppStream entry pass their validators, and the
# file types the MIME package declares are the ones both list; the
# database made from it finds them by extension, at the low weight that
# leaves any other program's type of the same extension alone.
set(entry ${root}/usr/share/applications/${APP_ID}.desktop)
set(metainfo ${root}/usr/share/metainfo/${APP_ID}.metainfo.xml)
run(desktop-file-validate ${entry})
if(out MATCHES "[^ \n]")
  message(FATAL_ERROR "desktop-file-validate: ${out}")
endif()
run(appstreamcli validate --pedantic --no-net ${metainfo})
file(READ ${root}/usr/share/mime/packages/${APP_ID}.xml mime)
string(REGEX MATCHALL "<mime-type type=\"[^\"]+\"" types "${mime}")
string(REGEX REPLACE "<mime-type type=\"([^\"]+)\"" "\\1" types "${types}")
list(LENGTH types n)
if(NOT n EQUAL 3)
  message(FATAL_ERROR "the MIME package declares ${types}")
endif()
file(READ ${entry} desktop)
string(REPLACE ";" "," declared "${types}")
string(REPLACE ";" "," listed "${desktop}")
if(NOT listed MATCHES "\nMimeType=${declared},\n")
  message(FATAL_ERROR "the desktop entry lists other types than the MIME package's ${types}")
endif()
if(NOT desktop MATCHES "\nExec=zelvo-convertor %f\n")
  message(FATAL_ERROR "the desktop entry's Exec line passes no file:\n${desktop}")
endif()
file(READ ${metainfo} xml)
foreach(type ${types})
  if(NOT xml MATCHES "<mediatype>${type}</mediatype>")
    message(FATAL_ERROR "the AppStream entry does not provide ${type}")
  endif()
endforeach()
file(COPY ${root}/usr/share/mime/packages DESTINATION ${scratch}/mime)
run(update-mime-database ${scratch}/mime)
file(STRINGS ${scratch}/mime/globs2 globs REGEX "zelvo")
list(SORT globs)
set(wanted "10:application/x-zelvo-album:*.alb" "10:application/x-zelvo-index:*.ndx"
           "10:application/x-zelvo-song:*.sng")
if(NOT globs STREQUAL wanted)
  message(FATAL_ERROR "the MIME database finds ${globs} instead of ${wanted}")
endif()

# Every man page gzipped with -n -9: deflate, no file name, time 0, the
# slowest compression, Unix; and whole.
file(GLOB pages ${root}/${man}/*)
foreach(page ${pages})
  file(READ ${page} header LIMIT 10 HEX)
  if(NOT header STREQUAL "1f8b0800000000000203")
    message(FATAL_ERROR "${page} is not gzipped with -n -9 (header ${header})")
  endif()
endforeach()
run(gzip -t ${pages})

# The copyright file is the source package's: the project's sources under
# the Expat licence, whose text is LICENSE's, once, and a pointer to the
# notices of what the programs contain of others, which the build made and
# notices_test.py holds against the programs, installed whole.
file(READ ${root}/${doc}/copyright copyright)
file(READ ${SOURCE_DIR}/LICENSE licence)
string(REGEX REPLACE "^MIT License\n+Copyright [^\n]+\n+" "" licence "${licence}")
string(REGEX REPLACE "\n+$" "" licence "${licence}")
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence " ${licence}")
foreach(line "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
             "\nFiles: \\*\nCopyright: [0-9]+ Zelvo Convertor developers\nLicense: Expat\n"
             "/usr/share/doc/zelvo-convertor/THIRD-PARTY-NOTICES")
  if(NOT copyright MATCHES "${line}")
    message(FATAL_ERROR "the copyright file lacks ${line}:\n${copyright}")
  endif()
endforeach()
string(FIND "${copyright}" "\n\nLicense: Expat\n${licence}\n" at)
string(REGEX MATCHALL "\n(Files|License): [^\n]+" paragraphs "${copyright}")
if(at LESS 0 OR NOT paragraphs STREQUAL "\nFiles: *;\nLicense: Expat;\nLicense: Expat")
  message(FATAL_ERROR "the copyright file is not one Files paragraph with the text of LICENSE:\n"
                      "${copyright}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${NOTICES} ${root}/${doc}/THIRD-PARTY-NOTICES
                RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "the package's THIRD-PARTY-NOTICES are not the build's ${NOTICES}")
endif()

# The newest entry of the upstream changelog and of the AppStream releases
# is this version, the Debian changelog's is this revision of it.
run(gzip -dc ${root}/${doc}/changelog.gz)
if(NOT out MATCHES "^zelvo-convertor \\(([^)]+)\\)" OR NOT CMAKE_MATCH_1 STREQUAL upstream_version)
  message(FATAL_ERROR "the changelog does not begin with version ${upstream_version}:\n${out}")
endif()
run(gzip -dc ${root}/${doc}/changelog.Debian.gz)
if(NOT out MATCHES "^zelvo-convertor \\(([^)]+)\\)" OR NOT CMAKE_MATCH_1 STREQUAL version)
  message(FATAL_ERROR "the Debian changelog does not begin with version ${version}:\n${out}")
endif()
if(NOT xml MATCHES "<release version=\"([^\"]+)\"" OR NOT CMAKE_MATCH_1 STREQUAL upstream_version)
  message(FATAL_ERROR "the AppStream entry's newest release is not ${upstream_version}")
endif()

# The package's own test, on the programs of the scratch root: their
# versions and usage, the sample converted and verified.
file(MAKE_DIRECTORY ${scratch}/autopkgtest)
execute_process(COMMAND ${CMAKE_COMMAND} -E env ZELVO_TEST_ROOT=${root} AUTOPKGTEST_TMP=${scratch}/autopkgtest
                        ${SOURCE_DIR}/debian/tests/installed-programs
                WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "debian/tests/installed-programs failed (${rc}):\n${out}${err}")
endif()
# As hardened as Debian builds its programs.
set(installed_programs)
foreach(program ${programs})
  list(APPEND installed_programs ${root}/usr/bin/${program})
endforeach()
run(${SOURCE_DIR}/packaging/hardening_test.sh ${installed_programs})

# The installed window, started where there is no display, says in one
# line that it needs one and names the command that needs none.
if(WINDOW)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
                          --unset=QT_QPA_PLATFORM ${root}/usr/bin/zelvo-convertor
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  if(NOT rc EQUAL 1 OR NOT out STREQUAL "" OR
     NOT err MATCHES "^zelvo-convertor: needs a graphical display, [^\n]*zelvo-convert PATH\n$")
    message(FATAL_ERROR "without a display the window ended with ${rc}:\n${out}${err}")
  endif()
endif()
file(REMOVE_RECURSE ${scratch})
