# Warnings are errors in the project's own targets; third-party code is not built here.
function(orvexa_target_defaults target)
    target_compile_features(${target} PUBLIC cxx_std_20)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                             -Wno-sign-conversion -Wnon-virtual-dtor -Werror)
endfunction()

set(ORVEXA_SANITIZE "" CACHE STRING "Comma-separated sanitizers for every target (address,undefined or thread)")
if(ORVEXA_SANITIZE)
    add_compile_options(-fsanitize=${ORVEXA_SANITIZE} -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${ORVEXA_SANITIZE})
endif()
