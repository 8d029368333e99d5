# Builds the Debian package into a scratch folder, checks what it holds and
# what it depends on, and runs zelvo-convert from an unpacked copy.
#   cmake -DBUILD_DIR=... -DWINDOW=ON|OFF -DICON=... -P package_test.cmake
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

run(dpkg-deb -c ${debs})
set(expected
  ./usr/bin/zelvo-convert ./usr/bin/zelvo-dump
  ./usr/share/applications/zelvo-convertor.desktop
  ./usr/share/man/man1/zelvo-convert.1 ./usr/share/man/man1/zelvo-dump.1)
if(WINDOW)
  list(APPEND expected ./usr/bin/zelvo-convertor ./usr/share/man/man1/zelvo-convertor.1)
endif()
if(EXISTS ${ICON})
  list(APPEND expected ./usr/share/icons/hicolor/32x32/apps/zelvo-convertor.png)
endif()
foreach(path ${expected})
  string(FIND "${out}" "${path}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the package lacks ${path}:\n${out}")
  endif()
endforeach()

run(dpkg-deb -I ${debs})
foreach(field "Package: zelvo-convertor" "Depends:.*libc6" "Depends:.*libstdc\\+\\+6")
  if(NOT out MATCHES "${field}")
    message(FATAL_ERROR "the control file lacks ${field}:\n${out}")
  endif()
endforeach()

run(dpkg-deb -x ${debs} ${scratch}/root)
run(${scratch}/root/usr/bin/zelvo-convert --version)
if(NOT out MATCHES "^zelvo-convert [0-9]+\\.[0-9]+")
  message(FATAL_ERROR "unexpected version output: ${out}")
endif()
file(REMOVE_RECURSE ${scratch})
