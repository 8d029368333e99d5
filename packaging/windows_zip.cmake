# Makes the portable download for Windows, run by the zelvo-windows-package
# target (make windows-package):
#   cmake -DCONVERT=... -DDUMP=... -DWINDOW=... -DSTRIP=... -DSOURCE_DIR=... -DNOTICES=...
#         -DVERSION=... -DNAME=... -DZIP=... -P windows_zip.cmake
# The zip holds one folder, NAME, with what windows_stage.cmake lays out.
cmake_minimum_required(VERSION 3.25)  # the policies of today: @VERSION@ in a text stays
foreach(var NAME ZIP)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "windows_zip.cmake needs -D${var}=...")
  endif()
endforeach()

get_filename_component(stage "${ZIP}" DIRECTORY)
set(stage "${stage}/windows-package")
file(REMOVE_RECURSE "${stage}")
set(STAGE "${stage}/${NAME}")
include("${CMAKE_CURRENT_LIST_DIR}/windows_stage.cmake")

file(REMOVE "${ZIP}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${ZIP}" --format=zip "${NAME}"
                WORKING_DIRECTORY "${stage}" COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE "${stage}")
message(STATUS "Windows package: ${ZIP}")
