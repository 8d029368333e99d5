# What the Windows downloads ship, laid out in one folder, STAGE, for the zip
# (windows_zip.py) and for the installer (windows_installer.nsi):
#   cmake -DCONVERT=... -DDUMP=... -DWINDOW=... -DSTRIP=... -DSOURCE_DIR=... -DNOTICES=...
#         -DVERSION=... -DTIME=seconds -DSTAGE=... -P windows_stage.cmake
# The window and the two commands stripped; README.txt (the README for
# Windows users), LICENSE.txt and THIRD-PARTY-NOTICES.txt as text with
# Windows' line ends; the sample collection in examples\.  Every file and
# folder is dated TIME, which the zip and the installer keep.
cmake_minimum_required(VERSION 3.25)  # the policies of today: @VERSION@ in a text stays
foreach(var CONVERT DUMP WINDOW STRIP SOURCE_DIR NOTICES VERSION TIME STAGE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "windows_stage.cmake needs -D${var}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${STAGE}")
file(MAKE_DIRECTORY "${STAGE}/examples")

# strip dates each program's header to SOURCE_DATE_EPOCH.
set(ENV{SOURCE_DATE_EPOCH} "${TIME}")
foreach(program "${WINDOW}" "${CONVERT}" "${DUMP}")
  get_filename_component(name "${program}" NAME)
  execute_process(COMMAND "${STRIP}" -o "${STAGE}/${name}" "${program}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# Text files for Notepad and the like: a .txt name and CR LF line ends.
function(windows_text from to)
  file(READ "${from}" text)
  string(REPLACE "@VERSION@" "${VERSION}" text "${text}")
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE "${to}" "${text}")
endfunction()
windows_text("${SOURCE_DIR}/packaging/README-windows.txt" "${STAGE}/README.txt")
windows_text("${SOURCE_DIR}/LICENSE" "${STAGE}/LICENSE.txt")
# Made with Windows' line ends already, and copied as it is, so that its
# bytes are the ones notices_test.py checked.
file(COPY_FILE "${NOTICES}" "${STAGE}/THIRD-PARTY-NOTICES.txt")

file(COPY "${SOURCE_DIR}/examples/sample.ndx" "${SOURCE_DIR}/examples/sample.alb"
          "${SOURCE_DIR}/examples/sample.sng"
     DESTINATION "${STAGE}/examples")

file(GLOB_RECURSE staged LIST_DIRECTORIES true "${STAGE}/*")
execute_process(COMMAND touch -d "@${TIME}" "${STAGE}" ${staged} COMMAND_ERROR_IS_FATAL ANY)
