# Lays out the folder to copy onto the console's card: the program (stripped), its start script, the
# fallback font for the characters the skin's font lacks (the same bytes on every architecture) and
# a README that names the shared libraries the program needs there. Run by the console-package target:
#   cmake -DPROGRAM=... -DPACKAGE_SOURCE=... -DFALLBACK_FONT=... -DOUT=... -DREADELF=... -DSTRIP=... -P
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
file(COPY ${PROGRAM} ${PACKAGE_SOURCE}/vesperon.gpe DESTINATION ${OUT}
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(COPY ${FALLBACK_FONT} DESTINATION ${OUT})
get_filename_component(program_name ${PROGRAM} NAME)
execute_process(COMMAND ${STRIP} ${OUT}/${program_name} COMMAND_ERROR_IS_FATAL ANY)

execute_process(COMMAND ${READELF} -d ${PROGRAM} OUTPUT_VARIABLE dynamic COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "Shared library: \\[[^]\n]+\\]" needed "${dynamic}")
set(LIBRARIES "")
foreach(entry ${needed})
  string(REGEX REPLACE "Shared library: \\[(.*)\\]" "  \\1" library "${entry}")
  string(APPEND LIBRARIES "${library}\n")
endforeach()
if(NOT LIBRARIES)
  set(LIBRARIES "  none: the program is linked statically.\n")
endif()
configure_file(${PACKAGE_SOURCE}/README.in ${OUT}/README @ONLY)
message(STATUS "Console package: ${OUT}")
