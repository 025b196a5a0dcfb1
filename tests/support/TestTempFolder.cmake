# cmake -DSTEP=clear|check -DTEMP=folder -DRUNTIME=folder -P TestTempFolder.cmake
# clear: an empty temporary folder for the tests, and Qt's runtime folder (owner only).
# check: fails listing what the tests left in the temporary folder.
if(STEP STREQUAL "clear")
    file(REMOVE_RECURSE ${TEMP})
    file(MAKE_DIRECTORY ${TEMP} ${RUNTIME})
    file(CHMOD ${RUNTIME} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
else()
    file(GLOB left LIST_DIRECTORIES true RELATIVE ${TEMP} ${TEMP}/*)
    if(left)
        list(JOIN left "\n  " names)
        message(FATAL_ERROR "Tests left behind in their temporary folder ${TEMP}:\n  ${names}")
    endif()
endif()
