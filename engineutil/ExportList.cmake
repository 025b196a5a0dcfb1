# Lists the library's exports for ExportGuards.cpp: every declaration that starts a line of a
# family folder's header with QX_EXPORT, its name the first one followed by "(". Writes the
# headers that declare them (HEADERS) and a guard line for each (OUTPUT).
#   cmake -DSOURCE=<engineutil folder> -DHEADERS=<file> -DOUTPUT=<file> -P ExportList.cmake
file(GLOB headers RELATIVE ${SOURCE} ${SOURCE}/device/*.h ${SOURCE}/resources/*.h
    ${SOURCE}/models/*.h ${SOURCE}/world/*.h)
list(SORT headers)
set(includes "")
set(guards "")
foreach(header IN LISTS headers)
    # file(STRINGS) cuts lines at ";" too: only the part with the name matters.
    file(STRINGS ${SOURCE}/${header} lines REGEX "^QX_EXPORT ")
    set(declares FALSE)
    foreach(line IN LISTS lines)
        if(line MATCHES "^QX_EXPORT " AND line MATCHES "([A-Za-z_][A-Za-z0-9_]*)[ \t]*\\(")
            string(APPEND guards "QX_GUARD(${CMAKE_MATCH_1})\n")
            set(declares TRUE)
        endif()
    endforeach()
    if(declares)
        string(APPEND includes "#include \"${header}\"\n")
    endif()
endforeach()
set(made "// Made by ExportList.cmake from the QX_EXPORT declarations of the library's headers.\n")

# Written only when it changed, so that an unrelated header edit rebuilds nothing here.
function(write_if_changed file text)
    if(EXISTS ${file})
        file(READ ${file} old)
    endif()
    if(NOT "${old}" STREQUAL "${text}")
        file(WRITE ${file} "${text}")
    endif()
endfunction()
write_if_changed(${HEADERS} "${made}#pragma once\n\n${includes}")
write_if_changed(${OUTPUT} "${made}\n${guards}")
