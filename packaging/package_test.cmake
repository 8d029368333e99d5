# Builds the Debian package into a scratch folder, has lintian and appstreamcli
# check it, installs it with dpkg into a scratch root, checks every file it
# put there, and runs zelvo-convert from that root.
#   cmake -DBUILD_DIR=... -DWINDOW=ON|OFF -DICON_SIZES=16x16,...,scalable -DAPP_ID=...
#         -DNOTICES=... -P package_test.cmake
set(scratch ${BUILD_DIR}/package-test)
file(REMOVE_RECURSE ${scratch})
file(MAKE_DIRECTORY ${scratch})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${rc}):\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

run(cpack --config ${BUILD_DIR}/CPackConfig.cmake -B ${scratch} -G DEB)
file(GLOB debs ${scratch}/*.deb)
list(LENGTH debs n)
if(NOT n EQUAL 1)
  message(FATAL_ERROR "expected one package, found: ${debs}")
endif()

# lintian's exit status is nonzero for any error (E:) or warning (W:).
run(lintian --fail-on error,warning ${debs})

run(dpkg-deb -I ${debs})
foreach(field "Package: zelvo-convertor" "Depends:.*libc6" "Depends:.*libstdc\\+\\+6"
              "Recommends: fonts-")
  if(NOT out MATCHES "${field}")
    message(FATAL_ERROR "the control file lacks ${field}:\n${out}")
  endif()
endforeach()
run(dpkg-deb -f ${debs} Version)
string(STRIP "${out}" version)

# Installed as dpkg installs it, into a root of its own with its own empty
# package database; the libraries it depends on are the system's.
set(root ${scratch}/root)
file(MAKE_DIRECTORY ${root}/var/lib/dpkg/info ${root}/var/lib/dpkg/updates)
file(TOUCH ${root}/var/lib/dpkg/status)
run(dpkg --root=${root} --log=/dev/null --force-depends --force-not-root -i ${debs})

set(doc usr/share/doc/zelvo-convertor)
set(man usr/share/man/man1)
set(expected
  usr/bin/zelvo-convert usr/bin/zelvo-dump
  usr/share/applications/${APP_ID}.desktop usr/share/metainfo/${APP_ID}.metainfo.xml
  usr/share/mime/packages/${APP_ID}.xml
  ${doc}/copyright ${doc}/changelog.gz ${doc}/THIRD-PARTY-NOTICES ${man}/zelvo-convert.1.gz ${man}/zelvo-dump.1.gz)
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

# The copyright file has our paragraph and one for each library compiled
# into the commands, each licence's text once; the notices that the build
# made, which notices_test.py holds against the programs, are installed
# whole.
file(READ ${root}/${doc}/copyright copyright)
foreach(line "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
             "\nFiles: \\*\nCopyright: [^\n]+\nLicense: MIT\n"
             "\nLicense: MIT\n Permission is hereby granted"
             "\nFiles: usr/include/CLI/\\*\nCopyright: [^\n]+\nLicense: BSD-3-clause\nComment: CLI11"
             "\nFiles: usr/include/nlohmann/\\*\nCopyright: [^\n]+\nLicense: Expat\nComment: JSON"
             "\nLicense: BSD-3-clause\n Redistribution and use"
             "\nLicense: Expat\n Permission is hereby granted")
  if(NOT copyright MATCHES "${line}")
    message(FATAL_ERROR "the copyright file lacks ${line}:\n${copyright}")
  endif()
endforeach()

string(REGEX MATCHALL "\nLicense: [^\n]+\n " licences "${copyright}")
list(LENGTH licences n)
if(NOT n EQUAL 3)
  message(FATAL_ERROR "the copyright file has ${n} licence texts, not 3:\n${copyright}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${NOTICES} ${root}/${doc}/THIRD-PARTY-NOTICES
                RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "the package's THIRD-PARTY-NOTICES are not the build's ${NOTICES}")
endif()

# The newest entry of the changelog and of the AppStream releases is this
# version.
run(gzip -dc ${root}/${doc}/changelog.gz)
if(NOT out MATCHES "^zelvo-convertor \\(([^)]+)\\)" OR NOT CMAKE_MATCH_1 STREQUAL version)
  message(FATAL_ERROR "the changelog does not begin with version ${version}:\n${out}")
endif()
if(NOT xml MATCHES "<release version=\"([^\"]+)\"" OR NOT CMAKE_MATCH_1 STREQUAL version)
  message(FATAL_ERROR "the AppStream entry's newest release is not ${version}")
endif()

run(${root}/usr/bin/zelvo-convert --version)
if(NOT out STREQUAL "zelvo-convert ${version}\n")
  message(FATAL_ERROR "unexpected version output: ${out}")
endif()
# The installed window, started where there is no display, says in one
# line that it needs one and names the command that needs none.
if(WINDOW)
  run(${root}/usr/bin/zelvo-convertor --version)
  if(NOT out STREQUAL "zelvo-convertor ${version}\n")
    message(FATAL_ERROR "unexpected version output: ${out}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
                          --unset=QT_QPA_PLATFORM ${root}/usr/bin/zelvo-convertor
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  if(NOT rc EQUAL 1 OR NOT out STREQUAL "" OR
     NOT err MATCHES "^zelvo-convertor: needs a graphical display, [^\n]*zelvo-convert PATH\n$")
    message(FATAL_ERROR "without a display the window ended with ${rc}:\n${out}${err}")
  endif()
endif()
file(REMOVE_RECURSE ${scratch})
