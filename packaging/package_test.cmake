# Builds the Debian package into a scratch folder, has lintian and appstreamcli
# check it, installs it with dpkg into a scratch root, checks every file it
# put there, and runs zelvo-convert from that root.
#   cmake -DBUILD_DIR=... -DWINDOW=ON|OFF -DICON=... -DAPP_ID=... -P package_test.cmake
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

# lintian's exit status is nonzero for any error (E:); warnings pass.
run(lintian --fail-on error ${debs})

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
  ${doc}/copyright ${doc}/changelog.gz ${man}/zelvo-convert.1.gz ${man}/zelvo-dump.1.gz)
if(WINDOW)
  list(APPEND expected usr/bin/zelvo-convertor ${man}/zelvo-convertor.1.gz)
endif()
if(EXISTS ${ICON})
  list(APPEND expected usr/share/icons/hicolor/32x32/apps/zelvo-convertor.png)
endif()
file(GLOB_RECURSE installed RELATIVE ${root} ${root}/usr/*)
list(SORT expected)
list(SORT installed)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "the package installed\n  ${installed}\ninstead of\n  ${expected}")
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

file(READ ${root}/${doc}/copyright copyright)
foreach(line "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
             "\nFiles: \\*\nCopyright: [^\n]+\nLicense: MIT\n"
             "\nLicense: MIT\n Permission is hereby granted")
  if(NOT copyright MATCHES "${line}")
    message(FATAL_ERROR "the copyright file lacks ${line}:\n${copyright}")
  endif()
endforeach()

# The newest entry of the changelog and of the AppStream releases is this
# version.
run(gzip -dc ${root}/${doc}/changelog.gz)
if(NOT out MATCHES "^zelvo-convertor \\(([^)]+)\\)" OR NOT CMAKE_MATCH_1 STREQUAL version)
  message(FATAL_ERROR "the changelog does not begin with version ${version}:\n${out}")
endif()
set(metainfo ${root}/usr/share/metainfo/${APP_ID}.metainfo.xml)
file(READ ${metainfo} xml)
if(NOT xml MATCHES "<release version=\"([^\"]+)\"" OR NOT CMAKE_MATCH_1 STREQUAL version)
  message(FATAL_ERROR "the AppStream entry's newest release is not ${version}")
endif()
run(appstreamcli validate --no-net ${metainfo})

run(${root}/usr/bin/zelvo-convert --version)
if(NOT out STREQUAL "zelvo-convert ${version}\n")
  message(FATAL_ERROR "unexpected version output: ${out}")
endif()
file(REMOVE_RECURSE ${scratch})
