# The warnings the project's own targets are built with (not the libraries built beside them,
# such as GoogleTest for the Windows tests); with JEV_WERROR they are errors.
function(jev_warnings)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wconversion)
    if(JEV_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endforeach()
endfunction()
