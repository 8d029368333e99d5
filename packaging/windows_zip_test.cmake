# Unpacks the portable download for Windows into an empty folder and runs its
# programs from there under Wine, as someone who downloaded it would:
#   cmake -DZIP=... -DNAME=... -DVERSION=... -DWINE=... -DEXPECTED=... -DNOTICES=... -DSTAGE=...
#         -DWORK=...
#         -P windows_zip_test.cmake
# The zip holds exactly its files: the README for Windows users, the
# licence, the third-party notices that the build made (which
# notices_test.py holds against the programs), all in CR LF; --version
# names the version; the sample
# converts into the new files of EXPECTED, the bytes the Linux build writes,
# and into what the Linux build in ZELVO_LINUX_BUILD (of the environment,
# where make test-windows names it) writes of the same sample now.
cmake_minimum_required(VERSION 3.25)  # the policies of today: @VERSION@ in a text stays
foreach(var ZIP NAME VERSION WINE EXPECTED NOTICES STAGE WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "windows_zip_test.cmake needs -D${var}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(ARCHIVE_EXTRACT INPUT "${ZIP}" DESTINATION "${WORK}")

file(GLOB_RECURSE unpacked LIST_DIRECTORIES false RELATIVE "${WORK}" "${WORK}/*")
list(SORT unpacked)
set(expected_files
    LICENSE.txt README.txt THIRD-PARTY-NOTICES.txt examples/sample.alb examples/sample.ndx examples/sample.sng
    zelvo-convert.exe zelvo-convertor.exe zelvo-dump.exe)
list(TRANSFORM expected_files PREPEND "${NAME}/")
if(NOT unpacked STREQUAL expected_files)
  message(FATAL_ERROR "the zip holds\n  ${unpacked}\nwhere it should hold\n  ${expected_files}")
endif()

set(top "${WORK}/${NAME}")
# Every line of the texts ends in CR LF (read as hex: file(READ) drops CRs).
foreach(text README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt)
  file(READ "${top}/${text}" hex HEX)
  string(REGEX REPLACE "(..)" "\\1 " bytes "${hex}")
  string(REGEX MATCHALL "0a " line_ends "${bytes}")
  string(REGEX MATCHALL "0d 0a " crlf_ends "${bytes}")
  list(LENGTH line_ends lines)
  list(LENGTH crlf_ends crlf_lines)
  if(lines EQUAL 0 OR NOT lines EQUAL crlf_lines)
    message(FATAL_ERROR "${text}: ${crlf_lines} of its ${lines} lines end in CR LF")
  endif()
endforeach()

execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${NOTICES}" "${top}/THIRD-PARTY-NOTICES.txt"
                RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "the zip's THIRD-PARTY-NOTICES.txt is not the build's ${NOTICES}")
endif()
# Each file is the stage's, which the installer ships too: the programs
# stripped once for both.
foreach(file ${expected_files})
  string(REPLACE "${NAME}/" "" file "${file}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${STAGE}/${file}" "${top}/${file}"
                  RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "the zip's ${file} is not the stage's ${STAGE}/${file}")
  endif()
endforeach()
# The README is the one for Windows users, of this version, with Windows'
# paths: nothing of Debian or of building it (file(READ) drops the CRs).
file(READ "${top}/README.txt" readme)
if(NOT readme MATCHES "^Zelvo Convertor ${VERSION} for Windows\n" OR
   NOT readme MATCHES "zelvo-convert C:\\\\Music\\\\music.alb\n" OR
   readme MATCHES "Debian|apt-get|make |cmake|@VERSION@")
  message(FATAL_ERROR "README.txt is not the README for Windows users of ${VERSION}:\n${readme}")
endif()

# The programs run as an ordinary user, who must be able to write the
# folder and open the old files for reading and writing, as the conversion
# does.
file(CHMOD_RECURSE "${WORK}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ GROUP_WRITE WORLD_READ WORLD_WRITE
     DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_WRITE
                           GROUP_EXECUTE WORLD_READ WORLD_WRITE WORLD_EXECUTE)
file(CHMOD "${WORK}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                           GROUP_WRITE GROUP_EXECUTE WORLD_READ WORLD_WRITE
                                           WORLD_EXECUTE)

# Runs a program of the package from its folder; fails unless it exits with
# status and prints out.
function(expect_run status out)
  execute_process(COMMAND ${WINE} ${ARGN} WORKING_DIRECTORY "${top}" TIMEOUT 60
                  RESULT_VARIABLE got_status OUTPUT_VARIABLE got_out ERROR_VARIABLE got_err)
  if(NOT got_status STREQUAL status OR NOT got_out STREQUAL out)
    message(FATAL_ERROR "${ARGN}: exit status ${got_status} (not ${status}), output\n"
                        "${got_out}\n(not ${out}), errors\n${got_err}")
  endif()
endfunction()

expect_run(0 "zelvo-convert ${VERSION}\n" zelvo-convert.exe --version)
expect_run(0 "zelvo-dump ${VERSION}\n" zelvo-dump.exe --version)
expect_run(0 "examples/sample.alb: klaar (4 albums, 9 songs)\n" zelvo-convert.exe examples/sample.alb)
set(references "${EXPECTED}")
if(DEFINED ENV{ZELVO_LINUX_BUILD})
  set(linux "$ENV{ZELVO_LINUX_BUILD}/bin/zelvo-convert")
  if(NOT IS_ABSOLUTE "${linux}")
    set(linux "${CMAKE_CURRENT_LIST_DIR}/../${linux}")  # as the Makefile names it
  endif()
  file(MAKE_DIRECTORY "${WORK}/linux")
  file(COPY "${WORK}/${NAME}/examples/sample.ndx" "${WORK}/${NAME}/examples/sample.alb"
            "${WORK}/${NAME}/examples/sample.sng" DESTINATION "${WORK}/linux")
  execute_process(COMMAND "${linux}" --quiet sample.alb WORKING_DIRECTORY "${WORK}/linux"
                  RESULT_VARIABLE status OUTPUT_QUIET TIMEOUT 60)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${linux} did not convert the sample: ${status}")
  endif()
  list(APPEND references "${WORK}/linux")
endif()
foreach(reference ${references})
  foreach(new sample.dx sample.cd sample.sg)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${top}/examples/${new}"
                            "${reference}/${new}"
                    RESULT_VARIABLE differs)
    if(differs)
      message(FATAL_ERROR "examples/${new} differs from ${reference}/${new}, which the Linux "
                          "build writes")
    endif()
  endforeach()
endforeach()
expect_run(0 "examples/sample.alb: exact: 4 index records, 4 albums and 9 songs.\n"
           zelvo-convert.exe --verify examples/sample.alb)
file(REMOVE_RECURSE "${WORK}")
