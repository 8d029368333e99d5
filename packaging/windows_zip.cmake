# Makes the portable download for Windows, run by the zelvo-windows-package
# target (make windows-package):
#   cmake -DCONVERT=... -DDUMP=... -DWINDOW=... -DSTRIP=... -DSOURCE_DIR=... -DNAME=... -DZIP=...
#         -P windows_zip.cmake
# The zip holds one folder, NAME, with the window and the two commands
# stripped, the README and the licence as text with Windows' line ends, and
# the sample collection in examples\.
foreach(var CONVERT DUMP WINDOW STRIP SOURCE_DIR NAME ZIP)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "windows_zip.cmake needs -D${var}=...")
  endif()
endforeach()

get_filename_component(stage "${ZIP}" DIRECTORY)
set(stage "${stage}/windows-package")
set(top "${stage}/${NAME}")
file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${top}/examples")

foreach(program "${WINDOW}" "${CONVERT}" "${DUMP}")
  get_filename_component(name "${program}" NAME)
  execute_process(COMMAND "${STRIP}" -o "${top}/${name}" "${program}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# Text files for Notepad and the like: a .txt name and CR LF line ends.
function(windows_text from to)
  file(READ "${from}" text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE "${to}" "${text}")
endfunction()
windows_text("${SOURCE_DIR}/README.md" "${top}/README.txt")
windows_text("${SOURCE_DIR}/LICENSE" "${top}/LICENSE.txt")

file(COPY "${SOURCE_DIR}/examples/sample.ndx" "${SOURCE_DIR}/examples/sample.alb"
          "${SOURCE_DIR}/examples/sample.sng"
     DESTINATION "${top}/examples")

file(REMOVE "${ZIP}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${ZIP}" --format=zip "${NAME}"
                WORKING_DIRECTORY "${stage}" COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE "${stage}")
message(STATUS "Windows package: ${ZIP}")
