# Warnings on for our own code; third-party headers come in as system includes. CI turns
# them into errors (TAVRIN_WERROR, which test.sh sets when CI=true); a user's build keeps
# them as warnings, so that a newer compiler's new warning does not stop it.
option(TAVRIN_WERROR "Treat compiler warnings in our own code as errors (CI)" OFF)

function(tavrin_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(TAVRIN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
